// The image loaders against reference images written by ImageMagick, netpbm, libjpeg's tools and
// nvcompress at set-up time, with the pixels those tools decode from them; hand-built files for the
// cases no tool writes; resizing.
#include "Engine/Utility/Image/Image32.h"

#include "Core/io/io_MemStream.h"
#include "Core/mem/MemoryManager.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<u8>;

std::string ref_dir() {
    return TARVOS_IMAGE_REF_DIR;
}

Bytes read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes ref(const std::string& name) {
    return read_file(ref_dir() + "/" + name);
}

// A decoded picture in the engine's layout: blue, green, red, alpha.
struct Picture {
    u32 width = 0, height = 0;
    Bytes bgra;
};

// Reads a binary PGM (P5), PPM (P6) or PAM (P7) file of 8-bit samples.
Picture read_pnm(const std::string& path) {
    const Bytes data = read_file(path);
    Picture pic;
    size_t pos = 0;
    auto token = [&]() {
        std::string t;
        while (pos < data.size()) {
            const char c = char(data[pos]);
            if (c == '#') {
                while (pos < data.size() && data[pos] != '\n')
                    ++pos;
            } else if (std::isspace(u8(c))) {
                if (!t.empty())
                    break;
                ++pos;
            } else {
                t += c;
                ++pos;
            }
        }
        return t;
    };
    const std::string magic = token();
    u32 depth = 0;
    if (magic == "P7") {
        for (std::string t = token(); t != "ENDHDR" && !t.empty(); t = token()) {
            if (t == "WIDTH")
                pic.width = std::stoul(token());
            else if (t == "HEIGHT")
                pic.height = std::stoul(token());
            else if (t == "DEPTH")
                depth = std::stoul(token());
            else if (t == "MAXVAL" || t == "TUPLTYPE")
                token();
        }
    } else if (magic == "P5" || magic == "P6") {
        pic.width = std::stoul(token());
        pic.height = std::stoul(token());
        token(); // maxval
        depth = magic == "P5" ? 1 : 3;
    }
    ++pos; // the single white-space character after the header
    const size_t count = size_t(pic.width) * pic.height;
    if (depth == 0 || data.size() < pos + count * depth)
        return Picture();
    pic.bgra.resize(count * 4);
    for (size_t i = 0; i < count; ++i) {
        const u8* s = &data[pos + i * depth];
        u8* p = &pic.bgra[i * 4];
        const bool colour = depth >= 3;
        p[0] = colour ? s[2] : s[0];
        p[1] = colour ? s[1] : s[0];
        p[2] = s[0];
        p[3] = depth == 4 ? s[3] : depth == 2 ? s[1] : 255;
    }
    return pic;
}

bool load_bytes(Image32& image, const Bytes& bytes) {
    InMemStream in(bytes.data(), u32(bytes.size()));
    return image.load(&in);
}

Picture picture_of(const Image32& image) {
    Picture pic;
    pic.width = image.width();
    pic.height = image.height();
    if (image.pixels())
        pic.bgra.assign(image.pixels(), image.pixels() + size_t(image.width()) * image.height() * 4);
    return pic;
}

// The largest difference per channel (blue, green, red, alpha), or a message when the sizes differ.
testing::AssertionResult within(const Picture& got, const Picture& want, const int (&tolerance)[4]) {
    if (got.width != want.width || got.height != want.height || got.bgra.size() != want.bgra.size())
        return testing::AssertionFailure()
               << "size " << got.width << "x" << got.height << ", want " << want.width << "x" << want.height;
    int worst[4] = {0, 0, 0, 0};
    size_t worst_at = 0;
    for (size_t i = 0; i < got.bgra.size(); ++i) {
        const int d = std::abs(int(got.bgra[i]) - int(want.bgra[i]));
        if (d > worst[i % 4]) {
            worst[i % 4] = d;
            if (d > tolerance[i % 4])
                worst_at = i / 4;
        }
    }
    for (int c = 0; c < 4; ++c)
        if (worst[c] > tolerance[c])
            return testing::AssertionFailure()
                   << "channel "
                   << "bgra"[c] << " differs by " << worst[c] << " (tolerance " << tolerance[c] << "), e.g. at pixel ("
                   << worst_at % want.width << ", " << worst_at / want.width << ")";
    return testing::AssertionSuccess();
}

class ImageLoaderTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        const std::string command = std::string("sh '") + TARVOS_IMAGE_REF_SCRIPT + "' '" + ref_dir() + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
};

// ---- accepted files ----

struct AcceptedCase {
    const char* file;
    const char* expected;       // the reference decoder's pixels
    const char* expected_alpha; // a separate PGM alpha plane, or null
    u32 source_depth;
    int tolerance[4];
};

// DXT: the reference widens 5:6:5 colours by bit replication, these loaders by shifting (up to 7 units
// less in red and blue, 3 in green, a unit more after interpolation); DXT3 alpha nibbles are scaled by
// 16, not 17. HDR: the reference scales mantissas by 255 without the half-unit centre, these loaders by
// 256 with it (up to 2 units apart). 16-bit PNG: narrowing by a shift against rounding.
const AcceptedCase Accepted[] = {
    {"tga24.tga", "tga24.ppm", nullptr, 24, {0, 0, 0, 0}},
    {"tga24_top.tga", "tga24.ppm", nullptr, 24, {0, 0, 0, 0}},
    {"tga24_right.tga", "tga24.ppm", nullptr, 24, {0, 0, 0, 0}},
    {"tga24_top_right.tga", "tga24.ppm", nullptr, 24, {0, 0, 0, 0}},
    {"tga32.tga", "tga32.ppm", "tga32.alpha.pgm", 32, {0, 0, 0, 0}},
    {"tga8grey.tga", "tga8grey.ppm", nullptr, 8, {0, 0, 0, 0}},
    {"tga8map.tga", "tga8map.ppm", nullptr, 8, {0, 0, 0, 0}},
    {"bmp24.bmp", "bmp24.pam", nullptr, 24, {0, 0, 0, 0}},
    {"bmp32.bmp", "bmp32.pam", nullptr, 32, {0, 0, 0, 0}},
    {"dds24.dds", "dds24.pam", nullptr, 24, {0, 0, 0, 0}},
    {"dds32.dds", "dds32.pam", nullptr, 32, {0, 0, 0, 0}},
    {"dxt1.dds", "dxt1.pam", nullptr, 24, {8, 4, 8, 0}},
    {"dxt1_64.dds", "dxt1_64.pam", nullptr, 24, {8, 4, 8, 0}},
    {"dxt3.dds", "dxt3.pam", nullptr, 32, {8, 4, 8, 15}},
    {"dxt5.dds", "dxt5.pam", nullptr, 32, {8, 4, 8, 1}},
    {"hdr.hdr", "hdr.pam", nullptr, 0, {2, 2, 2, 0}},
    {"png_rgb.png", "png_rgb.pam", nullptr, 0, {0, 0, 0, 0}},
    {"png_rgba.png", "png_rgba.pam", nullptr, 0, {0, 0, 0, 0}},
    {"png_grey.png", "png_grey.pam", nullptr, 0, {0, 0, 0, 0}},
    {"png_greya.png", "png_greya.pam", nullptr, 0, {0, 0, 0, 0}},
    {"png_pal.png", "png_pal.pam", nullptr, 0, {0, 0, 0, 0}},
    {"png16.png", "png16.pam", nullptr, 0, {1, 1, 1, 1}},
    {"png_interlaced.png", "png_interlaced.pam", nullptr, 0, {0, 0, 0, 0}},
    {"psd_rgb.psd", "psd_rgb.pam", nullptr, 0, {0, 0, 0, 0}},
    {"psd_rgba.psd", "psd_rgba.pam", nullptr, 0, {0, 0, 0, 0}},
    {"jpeg_rgb.jpg", "jpeg_rgb.pnm", nullptr, 0, {0, 0, 0, 0}},
    {"jpeg_grey.jpg", "jpeg_grey.pnm", nullptr, 0, {0, 0, 0, 0}},
    {"jpeg_progressive.jpg", "jpeg_progressive.pnm", nullptr, 0, {0, 0, 0, 0}},
    {"jpeg_444.jpg", "jpeg_444.pnm", nullptr, 0, {0, 0, 0, 0}},
    {"jpeg_im.jpg", "jpeg_im.pnm", nullptr, 0, {0, 0, 0, 0}},
};

Picture expected_of(const AcceptedCase& c) {
    Picture want = read_pnm(ref_dir() + "/" + c.expected);
    if (c.expected_alpha) {
        const Picture alpha = read_pnm(ref_dir() + "/" + c.expected_alpha);
        for (size_t i = 0; i < want.bgra.size() / 4 && i < alpha.bgra.size() / 4; ++i)
            want.bgra[4 * i + 3] = alpha.bgra[4 * i];
    }
    return want;
}

TEST_F(ImageLoaderTest, EveryFormatMatchesItsReferenceDecoder) {
    test::LogSession log;
    for (const AcceptedCase& c : Accepted) {
        SCOPED_TRACE(c.file);
        const Picture want = expected_of(c);
        ASSERT_FALSE(want.bgra.empty()) << "no reference pixels in " << c.expected;
        Image32 image;
        ASSERT_TRUE(load_bytes(image, ref(c.file)));
        EXPECT_TRUE(within(picture_of(image), want, c.tolerance));
        EXPECT_EQ(image.source_depth(), c.source_depth);
    }
    EXPECT_TRUE(log.lines().empty()) << log.lines().front();
}

TEST_F(ImageLoaderTest, ImagesOfAnotherSizeReplaceTheOldPictureAndSameSizedOnesReuseItsBuffer) {
    Image32 image;
    ASSERT_TRUE(load_bytes(image, ref("dxt1_64.dds")));
    ASSERT_TRUE(load_bytes(image, ref("bmp24.bmp")));
    const u8* buffer = image.pixels();
    ASSERT_TRUE(load_bytes(image, ref("png_rgb.png")));
    EXPECT_EQ(image.pixels(), buffer);
    EXPECT_TRUE(within(picture_of(image), read_pnm(ref_dir() + "/png_rgb.pam"), {0, 0, 0, 0}));
    image.release();
    EXPECT_EQ(image.pixels(), nullptr);
    EXPECT_EQ(image.width(), 0u);
    EXPECT_EQ(image.height(), 0u);
}

// ---- refused files ----

struct RefusedCase {
    const char* file;
    const char* last_error; // the reader's last-error text; "" when it keeps none
    const char* log_text;   // a part of the error logged on "Image32"; null when nothing is logged
};

TEST_F(ImageLoaderTest, UnsupportedVariantsAreRefusedWithTheirMessageAndTheOldPictureStays) {
    const RefusedCase refused[] = {
        {"tga_rle.tga", "RLE-compression unsupported\n", "RLE-compression unsupported\n"},
        {"tga_cmap16.tga", "unsupported colormap bpp (15)", "unsupported colormap bpp (15)"},
        {"tga16.tga", "<label>: unsupported bpp (16)\n", ": unsupported bpp (16)\n"},
        {"bmp_v5.bmp", "unsupported BMP version\n", "unsupported BMP version\n"},
        {"bmp_rle.bmp", "unsupported compression (1)\n", "unsupported compression (1)\n"},
        {"bmp8.bmp", "unsupported BPP (8)\n", "unsupported BPP (8)\n"},
        {"ati1.dds", "", nullptr},
        {"hdr_flat.hdr", "", nullptr},
        {"psd_grey.psd", "", "failed to load PSD: "},
        {"jpeg_cmyk.jpg", "", nullptr},
    };
    const Picture before = read_pnm(ref_dir() + "/png_rgb.pam");
    for (const RefusedCase& c : refused) {
        SCOPED_TRACE(c.file);
        test::LogSession log;
        Image32 image;
        ASSERT_TRUE(load_bytes(image, ref("png_rgb.png")));
        EXPECT_FALSE(load_bytes(image, ref(c.file)));
        std::string want_error = c.last_error;
        if (want_error.rfind("<label>", 0) == 0)
            want_error = Image32::source_label() + want_error.substr(7);
        EXPECT_EQ(image.last_error(), want_error);
        if (c.log_text) {
            ASSERT_EQ(log.lines().size(), 1u);
            EXPECT_EQ(log.lines()[0].rfind("error|Image32|", 0), 0u) << log.lines()[0];
            EXPECT_NE(log.lines()[0].find(c.log_text), std::string::npos) << log.lines()[0];
        } else {
            EXPECT_TRUE(log.lines().empty()) << log.lines().front();
        }
        EXPECT_TRUE(within(picture_of(image), before, {0, 0, 0, 0}));
    }
}

TEST_F(ImageLoaderTest, DamagedFilesAreRefusedAndTheOldPictureStays) {
    test::LogSession log;
    const Picture before = read_pnm(ref_dir() + "/png_rgb.pam");
    for (const AcceptedCase& c : Accepted) {
        const Bytes whole = ref(c.file);
        for (size_t keep : {size_t(1), size_t(12), size_t(40), whole.size() / 2, whole.size() - 9}) {
            SCOPED_TRACE(std::string(c.file) + " cut to " + std::to_string(keep));
            const Bytes cut(whole.begin(), whole.begin() + keep);
            Image32 image;
            ASSERT_TRUE(load_bytes(image, ref("png_rgb.png")));
            EXPECT_FALSE(load_bytes(image, cut));
            EXPECT_TRUE(within(picture_of(image), before, {0, 0, 0, 0}));
        }
    }
}

// The offset of the first chunk of a PNG with the four-letter type, read from the chunks' own lengths.
size_t png_chunk(const Bytes& png, const char* type) {
    for (size_t pos = 8; pos + 8 <= png.size();) {
        if (std::memcmp(png.data() + pos + 4, type, 4) == 0)
            return pos;
        pos +=
            12 + ((size_t(png[pos]) << 24) | (size_t(png[pos + 1]) << 16) | (size_t(png[pos + 2]) << 8) | png[pos + 3]);
    }
    return png.size();
}

TEST_F(ImageLoaderTest, APngWhoseImageDataRunsPastTheFileIsRefusedBeforeTheLibraryAllocatesForIt) {
    // The library would grow its data buffer to a chunk's declared length (here 2 GB) before finding the bytes
    // missing. The end chunk's length it never reads, and a damaged one there changes nothing.
    const Bytes whole = ref("png_rgb.png");
    const Picture before = read_pnm(ref_dir() + "/png_rgb.pam");
    const struct {
        const char* chunk;
        bool loads;
    } cases[] = {{"IDAT", false}, {"IEND", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chunk);
        Bytes damaged = whole;
        const size_t at = png_chunk(damaged, c.chunk);
        ASSERT_LT(at, damaged.size());
        const u8 length[] = {0x7F, 0xFF, 0xFF, 0x00};
        std::memcpy(damaged.data() + at, length, 4);
        Image32 image;
        ASSERT_TRUE(load_bytes(image, ref("png_rgb.png")));
        test::LogSession log;
        EXPECT_EQ(load_bytes(image, damaged), c.loads);
        if (c.loads) {
            EXPECT_TRUE(log.lines().empty()) << log.lines().front();
        } else {
            ASSERT_EQ(log.lines().size(), 1u);
            EXPECT_EQ(log.lines()[0], "error|Image32|failed to load PNG: truncated file\n");
        }
        EXPECT_TRUE(within(picture_of(image), before, {0, 0, 0, 0}));
    }
}

TEST_F(ImageLoaderTest, HeadersBeyondTheDecodedSizeLimitAreRefusedBeforeAllocating) {
    // Small files whose headers declare pictures of gigabytes.
    const struct {
        const char* file;
        const char* declared;
    } cases[] = {
        {"big.jpg", "JPEG image of 32000 x 32000 pixels"},     {"big.png", "PNG image of 20000 x 12000 pixels"},
        {"big.psd", "PSD image of 30000 x 30000 pixels"},      {"big.bmp", "BMP image of 32000 x 32000 pixels"},
        {"big.dds", "DDS image of 32000 x 32000 pixels"},      {"big.tga", "TGA image of 32000 x 32000 pixels"},
        {"big.hdr", "Radiance image of 32000 x 32000 pixels"},
    };
    const Picture before = read_pnm(ref_dir() + "/png_rgb.pam");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const Bytes file = ref(c.file);
        ASSERT_LT(file.size(), 1000u);
        Image32 image;
        ASSERT_TRUE(load_bytes(image, ref("png_rgb.png")));
        test::LogSession log;
        const u64 committed = MemoryManager::heap_committed();
        EXPECT_FALSE(load_bytes(image, file));
        EXPECT_LT(MemoryManager::heap_committed() - committed, u64(64) << 20);
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_EQ(log.lines()[0], std::string("error|Image32|") + c.declared +
                                      " is beyond the decoded-size limit of 16384 pixels a side and 67108864 "
                                      "pixels in all\n");
        EXPECT_EQ(std::string(image.last_error()), log.lines()[0].substr(14, 58));
        EXPECT_TRUE(within(picture_of(image), before, {0, 0, 0, 0}));
    }
}

TEST_F(ImageLoaderTest, NoStreamAndUnknownDataGiveFalseWithoutAMessage) {
    test::LogSession log;
    Image32 image;
    EXPECT_FALSE(image.load(nullptr));
    EXPECT_FALSE(load_bytes(image, Bytes{}));
    EXPECT_FALSE(load_bytes(image, Bytes(64, 0x42)));
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(image.pixels(), nullptr);
}

// ---- detection and orientation variants made from the reference files ----

// The JPEG with its JFIF segment taken out (so a quantisation table follows the start marker), or
// replaced by an Exif segment.
Bytes without_jfif(const Bytes& jpeg) {
    const size_t length = size_t(jpeg[4]) << 8 | jpeg[5];
    Bytes out(jpeg.begin(), jpeg.begin() + 2);
    out.insert(out.end(), jpeg.begin() + 4 + long(length), jpeg.end());
    return out;
}

Bytes with_exif(const Bytes& jpeg) {
    const u8 app1[] = {0xFF, 0xE1, 0x00, 0x16, 'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Bytes stripped = without_jfif(jpeg);
    Bytes out(stripped.begin(), stripped.begin() + 2);
    out.insert(out.end(), std::begin(app1), std::end(app1));
    out.insert(out.end(), stripped.begin() + 2, stripped.end());
    return out;
}

TEST_F(ImageLoaderTest, JpegIsRecognisedByExifOrByAQuantisationTableAfterTheStartMarker) {
    const Bytes jpeg = ref("jpeg_rgb.jpg");
    const Picture want = read_pnm(ref_dir() + "/jpeg_rgb.pnm");
    const Bytes bare = without_jfif(jpeg);
    const Bytes exif = with_exif(jpeg);
    ASSERT_EQ(Bytes(bare.begin(), bare.begin() + 4), (Bytes{0xFF, 0xD8, 0xFF, 0xDB}));
    ASSERT_EQ(std::string(exif.begin() + 6, exif.begin() + 10), "Exif");
    for (const Bytes* file : {&bare, &exif}) {
        Image32 image;
        ASSERT_TRUE(load_bytes(image, *file));
        EXPECT_TRUE(within(picture_of(image), want, {0, 0, 0, 0}));
    }
}

TEST_F(ImageLoaderTest, JpegWithFourComponentsIsRefused) {
    // The CMYK file carries only an Adobe segment, which detection does not know; a JFIF segment in
    // front of it brings it to the decoder, which does not decode four components.
    const Bytes cmyk = ref("jpeg_cmyk.jpg");
    const u8 app0[] = {0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
    Bytes jfif(cmyk.begin(), cmyk.begin() + 2);
    jfif.insert(jfif.end(), std::begin(app0), std::end(app0));
    jfif.insert(jfif.end(), cmyk.begin() + 2, cmyk.end());
    test::LogSession log;
    Image32 image;
    ASSERT_TRUE(load_bytes(image, ref("jpeg_grey.jpg")));
    EXPECT_FALSE(load_bytes(image, jfif));
    EXPECT_TRUE(within(picture_of(image), read_pnm(ref_dir() + "/jpeg_grey.pnm"), {0, 0, 0, 0}));
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(ImageLoaderTest, BmpWithNegativeHeightIsReadTopDown) {
    // The same pixels stored top row first under a negative height.
    const Bytes bmp = ref("bmp24.bmp");
    const u32 offset = streambytes::load_le32(&bmp[10]);
    const u32 width = streambytes::load_le32(&bmp[18]), height = streambytes::load_le32(&bmp[22]);
    const u32 stride = (width * 3 + 3) & ~3u;
    Bytes flipped(bmp.begin(), bmp.begin() + offset);
    streambytes::store_le32(&flipped[22], u32(-i32(height)));
    for (u32 r = height; r-- > 0;)
        flipped.insert(flipped.end(), bmp.begin() + offset + r * stride, bmp.begin() + offset + (r + 1) * stride);
    Image32 image;
    ASSERT_TRUE(load_bytes(image, flipped));
    EXPECT_TRUE(within(picture_of(image), read_pnm(ref_dir() + "/bmp24.pam"), {0, 0, 0, 0}));
}

// ---- hand-built files ----

Bytes tga_header(u32 width, u32 height, u8 depth, u8 type = 2) {
    Bytes h(18, 0);
    h[2] = type;
    streambytes::store_le16(&h[12], u16(width));
    streambytes::store_le16(&h[14], u16(height));
    h[16] = depth;
    return h;
}

Bytes dds_header(u32 width, u32 height, u32 flags, u32 linear_size, u32 format_flags, u32 fourcc, u32 bits) {
    Bytes h(128, 0);
    std::memcpy(h.data(), "DDS ", 4);
    streambytes::store_le32(&h[4], 124);
    streambytes::store_le32(&h[8], flags);
    streambytes::store_le32(&h[12], height);
    streambytes::store_le32(&h[16], width);
    streambytes::store_le32(&h[20], linear_size);
    streambytes::store_le32(&h[76], 32);
    streambytes::store_le32(&h[80], format_flags);
    streambytes::store_le32(&h[84], fourcc);
    streambytes::store_le32(&h[88], bits);
    return h;
}

void append_floats(Bytes& out, std::initializer_list<f32> values) {
    for (f32 v : values) {
        u8 b[4];
        streambytes::store_le32(b, streambytes::float_bits(v));
        out.insert(out.end(), b, b + 4);
    }
}

TEST(Image32Dds, Dxt1WithC0NotAboveC1GivesOpaqueBlackForIndex3) {
    Bytes dds = dds_header(4, 4, 0x1007, 0, 4, 0x31545844, 0); // "DXT1"
    // c0 = pure blue (0x001F) <= c1 = pure red (0xF800); row 0: indices 0 1 2 3, others 3.
    const u8 block[8] = {0x1F, 0x00, 0x00, 0xF8, 0xE4, 0xFF, 0xFF, 0xFF};
    dds.insert(dds.end(), block, block + 8);
    Image32 image;
    ASSERT_TRUE(load_bytes(image, dds));
    const u8* p = image.pixels();
    const u8 want[4][4] = {{248, 0, 0, 255}, {0, 0, 248, 255}, {124, 0, 124, 255}, {0, 0, 0, 255}};
    for (u32 x = 0; x < 4; ++x)
        EXPECT_EQ(Bytes(p + 4 * x, p + 4 * x + 4), Bytes(want[x], want[x] + 4)) << "pixel " << x;
    EXPECT_EQ(Bytes(p + 60, p + 64), (Bytes{0, 0, 0, 255}));
}

TEST(Image32Dds, FloatPixelsAreNormalisedToTheirRangeAndAFlatRangeGivesZero) {
    Bytes dds = dds_header(2, 1, 0x1007, 0, 4, 116, 0);
    append_floats(dds, {0.5f, 2.0f, 1.25f, 1.0f, 2.0f, 0.5f, 0.5f, 0.5f});
    Image32 image;
    ASSERT_TRUE(load_bytes(image, dds));
    const u8* p = image.pixels();
    EXPECT_EQ(Bytes(p, p + 8), (Bytes{127, 255, 0, 255, 0, 0, 255, 127}));
    EXPECT_EQ(image.source_depth(), 32u);

    Bytes flat = dds_header(1, 1, 0x1007, 0, 4, 116, 0);
    append_floats(flat, {3.0f, 3.0f, 3.0f, 0.0f});
    ASSERT_TRUE(load_bytes(image, flat));
    EXPECT_EQ(Bytes(image.pixels(), image.pixels() + 4), (Bytes{0, 0, 0, 0}));
}

TEST(Image32Sizes, SizesBeyondTheFileOrThirtyTwoBitsAreRefusedBeforeAllocating) {
    test::LogSession log;
    Image32 image;
    Bytes tga = tga_header(65535, 65535, 32);
    tga.resize(tga.size() + 64, 0x7F);
    EXPECT_FALSE(load_bytes(image, tga));
    EXPECT_STREQ(image.last_error(),
                 (std::string(Image32::source_label()) + ": invalid image size 65535 x 65535\n").substr(0, 58).c_str());
    Bytes tga_short = tga_header(300, 200, 24);
    tga_short.resize(tga_short.size() + 300 * 200 * 3 - 1);
    EXPECT_FALSE(load_bytes(image, tga_short));
    EXPECT_NE(std::string(image.last_error()).find("truncated image data"), std::string::npos);

    Bytes dds = dds_header(0x10000, 0x10000, 0x1007, 0, 0x40, 0, 32);
    dds.resize(dds.size() + 64);
    EXPECT_FALSE(load_bytes(image, dds));
    Bytes dxt = dds_header(256, 256, 0x81007, 64, 4, 0x31545844, 0); // linear size below the blocks
    dxt.resize(dxt.size() + 256 * 256 / 2);
    EXPECT_FALSE(load_bytes(image, dxt));
    Bytes pitch = dds_header(16, 16, 0x100F, 8, 0x40, 0, 32); // pitch below the row
    pitch.resize(pitch.size() + 16 * 16 * 4);
    EXPECT_FALSE(load_bytes(image, pitch));
    EXPECT_EQ(image.pixels(), nullptr);
    EXPECT_EQ(log.lines().size(), 5u);
}

TEST(Image32Sizes, TheDecodedSizeLimitHoldsASideAndAPixelCount) {
    test::LogSession log;
    const struct {
        u32 width, height;
        bool accepted;
    } cases[] = {
        {16384, 1, true}, {1, 16384, true}, {16385, 1, false}, {1, 16385, false}, {8192, 8193, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        log.clear();
        Bytes tga = tga_header(c.width, c.height, 8, 3);
        tga.resize(tga.size() + std::min(size_t(c.width) * c.height, size_t(1) << 16), 0x40); // grey pixels
        Image32 image;
        EXPECT_EQ(load_bytes(image, tga), c.accepted);
        if (c.accepted) {
            EXPECT_TRUE(log.lines().empty());
            EXPECT_EQ(image.width() * image.height(), 16384u);
        } else {
            ASSERT_EQ(log.lines().size(), 1u);
            EXPECT_NE(log.lines()[0].find("is beyond the decoded-size limit"), std::string::npos) << log.lines()[0];
        }
    }
}

// A Radiance file: header lines, a resolution line and scanlines with each plane run-length encoded
// as literal runs of up to 128 bytes. pixels holds red, green, blue, exponent per pixel.
Bytes radiance(const std::string& header, u32 width, u32 height, const Bytes& pixels) {
    std::string text = header + "\n\n-Y " + std::to_string(height) + " +X " + std::to_string(width) + "\n";
    Bytes out(text.begin(), text.end());
    for (u32 y = 0; y < height; ++y) {
        out.insert(out.end(), {2, 2, u8(width >> 8), u8(width)});
        for (u32 plane = 0; plane < 4; ++plane) {
            for (u32 x = 0; x < width;) {
                const u32 n = std::min(128u, width - x);
                out.push_back(u8(n));
                for (u32 i = 0; i < n; ++i)
                    out.push_back(pixels[4 * (y * width + x + i) + plane]);
                x += n;
            }
        }
    }
    return out;
}

Bytes repeat_pixel(u32 count, std::initializer_list<u8> rgbe) {
    Bytes out;
    for (u32 i = 0; i < count; ++i)
        out.insert(out.end(), rgbe);
    return out;
}

TEST(Image32Radiance, PixelsConvertThroughTheExponentTable) {
    // Without a FORMAT line; 8 wide, 4 high.
    Image32 image;
    ASSERT_TRUE(load_bytes(image, radiance("#?RADIANCE\nGAMMA=1", 8, 4, repeat_pixel(32, {128, 64, 32, 129}))));
    EXPECT_EQ(image.width(), 8u);
    EXPECT_EQ(image.height(), 4u);
    EXPECT_EQ(Bytes(image.pixels(), image.pixels() + 4), (Bytes{65, 129, 255, 255}));
    EXPECT_EQ(image.source_depth(), 0u);
}

TEST(Image32Radiance, EachImageUsesItsOwnGamma) {
    const Bytes pixels = repeat_pixel(8, {100, 100, 100, 128});
    const Bytes gamma_2 = radiance("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\nGAMMA=2", 8, 1, pixels);
    const Bytes gamma_1 = radiance("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\nGAMMA=1", 8, 1, pixels);
    Image32 image;
    // 256 * (100.5 / 256)^(1/2) = 160.4; 256 * (100.5 / 256) = 100.5.
    ASSERT_TRUE(load_bytes(image, gamma_2));
    EXPECT_EQ(image.pixels()[0], 160);
    ASSERT_TRUE(load_bytes(image, gamma_1));
    EXPECT_EQ(image.pixels()[0], 100);
    ASSERT_TRUE(load_bytes(image, gamma_2));
    EXPECT_EQ(image.pixels()[0], 160);
}

TEST(Image32Radiance, MalformedScanlinesAreRefused) {
    const Bytes good = radiance("#?RADIANCE", 8, 2, repeat_pixel(16, {1, 2, 3, 128}));
    const size_t data = good.size() - 2 * 40; // two scanlines of 4 + 4 * (1 + 8) bytes
    Bytes marker = good;
    marker[data + 2] = 0x80;
    Bytes long_run = good;
    long_run[data + 4] = 128 + 9; // a run of 9 into a plane of 8
    Bytes zero = good;
    zero[data + 4] = 0;
    std::string flipped_text = "#?RADIANCE\n\n+Y 2 +X 8\n";
    Bytes flipped(flipped_text.begin(), flipped_text.end());
    flipped.insert(flipped.end(), good.begin() + long(data), good.end());
    const Bytes narrow = radiance("#?RADIANCE", 7, 1, repeat_pixel(7, {1, 2, 3, 128}));
    Image32 image;
    ASSERT_TRUE(load_bytes(image, good));
    for (const Bytes* file : std::vector<const Bytes*>{&marker, &long_run, &zero, &flipped, &narrow})
        EXPECT_FALSE(load_bytes(image, *file));
    EXPECT_EQ(image.width(), 8u);
}

// ---- resizing ----

void gradient(Image32& image, u32 width, u32 height) {
    // Channel 0 holds 10 * x, channel 1 holds 10 * y, channel 2 x + y, alpha 255.
    Bytes tga = tga_header(width, height, 32);
    tga[17] = 0x20; // top-down
    for (u32 y = 0; y < height; ++y)
        for (u32 x = 0; x < width; ++x)
            tga.insert(tga.end(), {u8(10 * x), u8(10 * y), u8(x + y), 255});
    ASSERT_TRUE(load_bytes(image, tga));
}

TEST(Image32Resize, KindsFollowTheirSamplingRules) {
    Image32 src;
    gradient(src, 5, 3);
    Image32 dst;
    // Nearest: x' = ceil(x * 4 / 3), y' = ceil(y * 2 / 2).
    ASSERT_TRUE(src.resize(3, 2, dst, Image32::resizeNearest));
    const u8* p = dst.pixels();
    EXPECT_EQ(p[4 * 1 + 0], 20); // x = 1 -> ceil(4/3) = 2
    EXPECT_EQ(p[4 * 2 + 0], 30); // x = 2 -> ceil(8/3) = 3
    EXPECT_EQ(p[4 * 3 + 1], 10); // y = 1 -> 1
    // Bilinear: fx = x * 4 / 8 at x = 3 is 1.5, halfway between 10 and 20.
    ASSERT_TRUE(src.resize(8, 3, dst, Image32::resizeBilinear));
    EXPECT_EQ(dst.pixels()[4 * 3 + 0], 15);
    // Best at the same size copies; kind 3 fails and leaves the destination as it was.
    ASSERT_TRUE(src.resize(5, 3, dst, Image32::resizeBest));
    EXPECT_EQ(Bytes(dst.pixels(), dst.pixels() + 60), Bytes(src.pixels(), src.pixels() + 60));
    EXPECT_FALSE(src.resize(2, 2, dst, 3));
    EXPECT_EQ(dst.width(), 5u);
    EXPECT_FALSE(src.resize(0, 2, dst, Image32::resizeBest));
    Image32 empty;
    EXPECT_FALSE(empty.resize(2, 2, dst, Image32::resizeNearest));
}

TEST(Image32Resize, ShrinkingAveragesUnderTheRadiusWeights) {
    // A uniform image stays uniform; a two-column image shrunk to one column lies between its columns.
    Bytes tga = tga_header(8, 8, 24);
    tga.resize(tga.size() + 8 * 8 * 3, 77);
    Image32 uniform;
    ASSERT_TRUE(load_bytes(uniform, tga));
    Image32 small;
    ASSERT_TRUE(uniform.resize(3, 2, small, Image32::resizeBest));
    for (u32 i = 0; i < 6; ++i)
        EXPECT_EQ(Bytes(small.pixels() + 4 * i, small.pixels() + 4 * i + 4), (Bytes{77, 77, 77, 255}));

    Image32 src;
    gradient(src, 8, 4);
    ASSERT_TRUE(src.resize(4, 2, small, Image32::resizeBest));
    for (u32 x = 0; x + 1 < 4; ++x)
        EXPECT_LT(small.pixels()[4 * x], small.pixels()[4 * (x + 1)]);
    EXPECT_GT(small.pixels()[4 * 1], 10);
    EXPECT_LT(small.pixels()[4 * 1], 40);
}

TEST(Image32Resize, IntoItselfAndFromOnePixelWideSources) {
    Image32 image;
    gradient(image, 4, 4);
    ASSERT_TRUE(image.resize(4, 4, image, Image32::resizeBilinear));
    EXPECT_EQ(image.pixels()[4 * 2], 15); // x = 2: fx = 1.5, read before anything was overwritten
    ASSERT_TRUE(image.resize(2, 2, image, Image32::resizeBest));
    EXPECT_EQ(image.width(), 2u);
    Image32 column;
    gradient(column, 1, 3);
    Image32 out;
    ASSERT_TRUE(column.resize(4, 6, out, Image32::resizeBest));
    EXPECT_EQ(out.pixels()[0], 0);
    EXPECT_EQ(out.pixels()[4 * 4 * 5 + 1], 16); // y = 5: fy = 5 * 2 / 6 = 1.67
}

} // namespace
