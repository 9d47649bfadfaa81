// Fuzz target of the image loaders: the input is an image file of any format. A load may fail; it
// must not crash, hang or touch memory it does not own. A picture that loads is resized with every
// filter, so the filters meet odd sizes too.
#include "Core/io/io_Stream.h"
#include "Engine/Utility/Image/Image32.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    InMemStream in(data, u32(size));
    Image32 image;
    if (!image.load(&in) || u64(image.width()) * image.height() > (1u << 16))
        return 0;
    Image32 out;
    image.resize(image.width() / 2 + 1, image.height() / 3 + 1, out, Image32::resizeBest);
    image.resize(image.width() + 3, 2, out, Image32::resizeBilinear);
    image.resize(5, image.height() + 1, out, Image32::resizeNearest);
    image.resize(image.width(), image.height(), image, Image32::resizeBest);
    return 0;
}
