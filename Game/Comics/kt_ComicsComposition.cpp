// The comics composition's model and loading: the layers, their channels and the geometry built once per layer.
#include "Game/Comics/kt_ComicsComposition.h"

#include "Core/base/Log.h"
#include "Core/da/da_Parser.h"
#include "Core/io/io_FileSystem.h"
#include "Core/io/io_Stream.h"
#include "Core/math/Geometry.h"
#include "Core/mem/MemoryManager.h"
#include "Core/str/StringUtil.h"

#include <cmath>
#include <new>
#include <strings.h>

namespace ktw1 {

namespace {

constexpr const char* Channel = "kt.ComicsComposition";
constexpr u32 PackageFileSystem = 3;
// The working copy of the atlas list, and an atlas-qualified image name, with their terminators.
constexpr u32 AtlasListSize = 108;
constexpr u32 ImageNameSize = 124; // 122 characters, as the formatting cuts
// Two outline points closer than this along both axes are one vertex.
constexpr f32 SamePoint = 0.00001f;
// Indices are 16 bits wide.
constexpr u32 MaxVertices = 0xFFFFu;

const char* const ChannelNames[ComicsComposition::slotCount] = {"position", "rotation", "scale", "opacity", "horz_fov"};

// The attribute's number; a missing one, or one of another kind, counts as absent.
bool number(const DataTree::Node* node, const char* name, f32& out) {
    const DataTree::Attribute* a = node ? node->find_attribute(name) : nullptr;
    if (!a || (a->type() != DataTree::typeNumber && a->type() != DataTree::typeBinaryFloat))
        return false;
    out = a->get_number();
    return true;
}

const char* text(const DataTree::Node* node, const char* name) {
    const DataTree::Attribute* a = node ? node->find_attribute(name) : nullptr;
    return a && a->type() == DataTree::typeString ? a->get_string() : nullptr;
}

// A number converted to uint32 by truncation; what has no uint32 value (negative, too large, not a number) is 0.
u32 to_u32(f32 v) {
    return v >= 0.0f && v < 4294967296.0f ? u32(v) : 0u;
}

} // namespace

ComicsComposition::Layer::Layer() : vertices(MemoryManager::tmp_allocator()), indices(MemoryManager::tmp_allocator()) {}

ComicsComposition::Layer::~Layer() {
    for (ani2::Channel*& c : channels) {
        delete c;
        c = nullptr;
    }
}

ComicsComposition::ComicsComposition() : _layers(MemoryManager::tmp_allocator()) {}

ComicsComposition::~ComicsComposition() {
    clear();
}

void ComicsComposition::clear() {
    for (Layer* layer : _layers)
        delete layer;
    _layers.clear();
    _width = _height = 0.0f;
    _duration = 0.0f;
    _camera_layer = -1;
}

bool ComicsComposition::load(const char* path, const char* atlas_list) {
    clear();
    FileSystem* fs = FileSystem::Instance(PackageFileSystem);
    InStream* stream = path && fs ? fs->open_input(path) : nullptr;
    if (!stream)
        return false;
    DataTree tree;
    DataParser parser;
    const bool parsed = parser.parse(stream, path, &tree);
    const DataTree::Node* root = parsed ? tree.get_node("/composition") : nullptr;
    if (!root) {
        fs->close(stream);
        return false;
    }

    char list[AtlasListSize];
    char* atlases[MaxAtlases] = {};
    u32 atlas_count = 0;
    StringUtil::tokenize(atlas_list ? atlas_list : "", ",; ", AtlasListSize, list, MaxAtlases, atlases, &atlas_count);

    number(root, "width", _width);
    number(root, "height", _height);

    Array<DataTree::Node*> nodes(MemoryManager::tmp_allocator());
    root->find_children("layer", nodes);
    for (u32 k = 0; k < nodes.count(); ++k) {
        Layer* layer = new (std::nothrow) Layer();
        if (!layer || _layers.push_back(layer) == Array<Layer*>::npos) {
            Log::error(Channel, "no memory for layer %u of \"%s\", the rest is left out\n", k, path);
            delete layer;
            break;
        }
        load_layer(nodes[k], *layer, atlases, atlas_count);
        if (_camera_layer < 0 && layer->type == layerCamera)
            _camera_layer = i32(k);
    }
    fs->close(stream);
    return true;
}

bool ComicsComposition::load_layer(const DataTree::Node* node, Layer& layer, char* const* atlases, u32 atlas_count) {
    f32 v = 0.0f;
    if (number(node, "id", v))
        layer.id = to_u32(v);
    if (const char* type = text(node, "type"))
        layer.type = strcasecmp(type, "camera") == 0 ? layerCamera : layerImage;

    if (const char* image = text(node, "image")) {
        for (u32 i = 0; i < atlas_count; ++i) {
            char name[ImageNameSize];
            StringUtil::format(name, ImageNameSize, "%s.%s", atlases[i], image);
            if (layer.image.construct(name) > 0)
                break;
        }
    }
    if (number(node, "width", v))
        layer.width = to_u32(v);
    if (number(node, "height", v))
        layer.height = to_u32(v);

    if (const DataTree::Node* pivot = node->find_child("pivot")) {
        f32 x = 0.0f, y = 0.0f;
        if (number(pivot, "x", x) && number(pivot, "y", y))
            layer.pivot_x = x, layer.pivot_y = y;
    } else {
        layer.pivot_x = f32(layer.width) / 2.0f;
        layer.pivot_y = f32(layer.height) / 2.0f;
    }

    load_channels(node, layer);
    for (u32 s = 0; s < slotCount; ++s) {
        const ani2::Channel* c = layer.channels[s];
        if (!c || c->key_count() == 0)
            continue;
        c->reset_state(&layer.states[s]);
        const f32 d = c->duration();
        if (std::isfinite(d) && d > _duration)
            _duration = d;
    }
    build_geometry(node, layer);
    return true;
}

void ComicsComposition::load_channels(const DataTree::Node* node, Layer& layer) {
    if (const DataTree::Node* transform = node->find_child("transform")) {
        for (const DataTree::Node* child : transform->children()) {
            if (strcmp(child->name(), "channel") != 0)
                continue;
            const char* name = text(child, "name");
            u32 slot = 0;
            while (slot < slotCount && strcasecmp(name ? name : "", ChannelNames[slot]) != 0)
                ++slot;
            if (slot == slotCount)
                continue;
            ani2::Channel* channel = new (std::nothrow) ani2::Channel();
            if (!channel) {
                Log::error(Channel, "no memory for the channel \"%s\", left out\n", name);
                continue;
            }
            channel->load(child); // keeps the keys read before an error, which the channel logs
            delete layer.channels[slot];
            layer.channels[slot] = channel;
        }
    }
    // The four slots that every layer animates get one key of their neutral value when the file gives none.
    static const u32 Types[slotHorzFov] = {ani2::Channel::dataFloat3, ani2::Channel::dataFloat1,
                                           ani2::Channel::dataFloat3, ani2::Channel::dataFloat1};
    for (u32 s = 0; s < slotHorzFov; ++s) {
        ani2::Channel*& c = layer.channels[s];
        if (!c)
            c = new (std::nothrow) ani2::Channel();
        if (!c) {
            Log::error(Channel, "no memory for the default \"%s\" channel, left out\n", ChannelNames[s]);
            continue;
        }
        if (c->key_count() > 0)
            continue;
        c->reset(Types[s], ani2::Channel::interpLinear);
        if (s == slotPosition)
            c->add_vector_key(0.0f, Vector3(0.0f, 0.0f, 0.0f));
        else if (s == slotScale)
            c->add_vector_key(0.0f, Vector3(1.0f, 1.0f, 1.0f));
        else
            c->add_float_key(0.0f, s == slotOpacity ? 1.0f : 0.0f);
    }
}

void ComicsComposition::build_geometry(const DataTree::Node* node, Layer& layer) {
    Array<Vector2> outline(MemoryManager::tmp_allocator());
    const DataTree::Node* mask = node->find_child("mask");
    const DataTree::Node* shape = mask ? mask->find_child("shape") : nullptr;
    if (shape) {
        for (const DataTree::Node* vertex : shape->children()) {
            if (strcmp(vertex->name(), "vertex") != 0)
                continue;
            Vector2 p(0.0f, 0.0f);
            number(vertex, "x", p.x);
            number(vertex, "y", p.y);
            outline.push_back(p);
        }
    }
    if (outline.empty()) {
        const f32 w = f32(layer.width), h = f32(layer.height);
        outline.push_back(Vector2(0.0f, 0.0f));
        outline.push_back(Vector2(w, 0.0f));
        outline.push_back(Vector2(w, h));
        outline.push_back(Vector2(0.0f, h));
    }
    if (outline.count() > MaxVertices) {
        Log::error(Channel, "a mask of %u points has more than the %u vertices a layer can index, not drawn\n",
                   outline.count(), MaxVertices);
        return;
    }

    Array<Vector2> corners(MemoryManager::tmp_allocator());
    if (Geometry::triangulate_polygon(outline, corners)) {
        for (const Vector2& p : corners) {
            u32 index = 0;
            while (index < layer.vertices.count() && !(std::fabs(layer.vertices[index].x - p.x) < SamePoint &&
                                                       std::fabs(layer.vertices[index].y - p.y) < SamePoint))
                ++index;
            if (index == layer.vertices.count())
                layer.vertices.push_back(VertexPTC{p.x, p.y, 0.0f, 0.0f, 0.0f, 0u});
            layer.indices.push_back(u16(index));
        }
        layer.triangle_count = layer.indices.count() / 3;
    } else if (outline.count() >= 3) {
        // An outline the ear clipping cannot take is drawn as a fan from its first point.
        const u32 n = outline.count();
        for (const Vector2& p : outline)
            layer.vertices.push_back(VertexPTC{p.x, p.y, 0.0f, 0.0f, 0.0f, 0u});
        for (u32 i = n - 1; i >= 2; --i) {
            layer.indices.push_back(0);
            layer.indices.push_back(u16(i));
            layer.indices.push_back(u16(i - 1));
        }
        layer.triangle_count = n - 2;
    }
    if (layer.vertices.count() != 0 && layer.indices.count() != layer.triangle_count * 3) {
        Log::error(Channel, "no memory for a layer's geometry, not drawn\n");
        layer.triangle_count = 0;
    }
    if (layer.type != layerImage)
        return;

    // Texture coordinates from the picture's place in its atlas, then the pivot as the origin with y upward. A
    // layer without a width or height has no picture to map: its coordinates stay 0.
    const TextureImage::Frame& f = layer.image.frame(0);
    const f32 w = f32(layer.width), h = f32(layer.height);
    for (VertexPTC& v : layer.vertices) {
        if (w > 0.0f && h > 0.0f) {
            if (f.rotated) {
                v.u = f.ub + (f.ua - f.ub) * v.y / h;
                v.v = f.va + (f.vb - f.va) * v.x / w;
            } else {
                v.u = f.ua + (f.ub - f.ua) * v.x / w;
                v.v = f.va + (f.vb - f.va) * v.y / h;
            }
        }
        v.x = v.x - layer.pivot_x;
        v.y = layer.pivot_y - v.y;
    }
}

} // namespace ktw1
