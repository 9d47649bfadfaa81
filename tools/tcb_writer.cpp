#include "tools/tcb_writer.h"

#include "Core/da/da_Tree.h"
#include "Core/str/StringUtil.h"

#include <cstring>
#include <liblzf/lzf.h>
#include <lz4.h>
#include <lz4hc.h>
#include <unordered_map>

namespace tcb {
namespace {

class Writer {
public:
    std::string error;

    bool build(const DataTree::Node* root) {
        _body.clear();
        return node(root, true);
    }

    std::vector<u8> payload() const {
        std::vector<u8> out;
        u32 area = 0;
        for (const std::string& n : _names)
            area += (u32(n.size()) + 4) & ~3u;
        put32(out, area);
        put32(out, u32(_names.size()));
        for (const std::string& n : _names) {
            const size_t padded = (n.size() + 4) & ~size_t(3);
            out.insert(out.end(), n.begin(), n.end());
            out.insert(out.end(), padded - n.size(), 0);
        }
        out.insert(out.end(), _body.begin(), _body.end());
        return out;
    }

private:
    static void put16(std::vector<u8>& o, u32 v) {
        o.push_back(u8(v));
        o.push_back(u8(v >> 8));
    }
    static void put32(std::vector<u8>& o, u32 v) {
        for (int i = 0; i < 4; ++i)
            o.push_back(u8(v >> (8 * i)));
    }

    bool index_of(const char* text, u32& index) {
        const std::string key = text ? text : "";
        auto it = _index.find(key);
        if (it != _index.end()) {
            index = it->second;
            return true;
        }
        if (_names.size() >= 65535) {
            error = "more than 65535 distinct names and texts";
            return false;
        }
        index = u32(_names.size());
        _index.emplace(key, index);
        _names.push_back(key);
        return true;
    }

    bool node(const DataTree::Node* n, bool root) {
        u32 name = 0;
        if (!root && !index_of(n->name(), name))
            return false;
        if (n->attributes().count() > 65535) {
            error = std::string("node \"") + n->name() + "\" has more than 65535 attributes";
            return false;
        }
        put16(_body, name);
        put16(_body, n->attributes().count());
        for (const DataTree::Attribute* a : n->attributes())
            if (!attribute(a))
                return false;
        put32(_body, n->children().count());
        for (const DataTree::Node* c : n->children())
            if (!node(c, false))
                return false;
        return true;
    }

    bool attribute(const DataTree::Attribute* a) {
        u32 name = 0;
        if (!index_of(a->name(), name))
            return false;
        put16(_body, name);
        put16(_body, u32(a->type()));
        switch (a->type()) {
        case DataTree::typeNumber:
        case DataTree::typeBinaryFloat:
            put32(_body, a->value_bits());
            return true;
        case DataTree::typeBool:
            put32(_body, a->get_bool() ? 1 : 0);
            return true;
        case DataTree::typeString: {
            u32 text = 0;
            if (!index_of(a->get_string(), text))
                return false;
            put32(_body, text);
            return true;
        }
        case DataTree::typeColor: {
            const u32 c = a->get_color();
            _body.push_back(u8(c >> 16));
            _body.push_back(u8(c >> 8));
            _body.push_back(u8(c));
            _body.push_back(u8(c >> 24));
            return true;
        }
        case DataTree::typeUTF16String: {
            char utf[1025];
            u32 bytes = 0;
            const char16_t* w = a->get_wstring();
            u32 units = 0;
            while (w[units])
                ++units;
            if (StringUtil::utf16_to_utf8(w, sizeof(utf), utf, &bytes) != units || bytes > 1023) {
                error = std::string("the text of \"") + a->name() + "\" is longer than 1023 UTF-8 bytes";
                return false;
            }
            put32(_body, bytes);
            _body.insert(_body.end(), utf, utf + bytes);
            return true;
        }
        case DataTree::typeDate:
        case DataTree::typeTimespan: {
            const u64 v = u64(a->type() == DataTree::typeDate ? a->get_date().value() : a->get_timespan().value());
            put32(_body, u32(v));
            put32(_body, u32(v >> 32));
            return true;
        }
        default:
            return true;
        }
    }

    std::vector<std::string> _names;
    std::unordered_map<std::string, u32> _index;
    std::vector<u8> _body;
};

void put32(std::vector<u8>& o, u32 v) {
    for (int i = 0; i < 4; ++i)
        o.push_back(u8(v >> (8 * i)));
}

} // namespace

bool write(const DataTree& tree, u32 method, std::vector<u8>& out, std::string& error) {
    const DataTree::Node* root = tree.root() >= 0 ? tree.node(u32(tree.root())) : nullptr;
    if (!root) {
        error = "the tree has no root";
        return false;
    }
    Writer w;
    if (!w.build(root)) {
        error = w.error;
        return false;
    }
    const std::vector<u8> payload = w.payload();
    std::vector<u8> packed;
    if (method == 1) {
        packed.resize(payload.size() + payload.size() / 16 + 64);
        const unsigned n =
            lzf_compress(payload.data(), unsigned(payload.size()), packed.data(), unsigned(packed.size()));
        if (n == 0) {
            error = "LZF compression failed";
            return false;
        }
        packed.resize(n);
    } else if (method == 4) {
        // The library's slower, closer matcher: a file is written once and read at every start, and
        // its longer matches decode in fewer steps. The block format is the same.
        packed.resize(size_t(LZ4_compressBound(int(payload.size()))));
        const int n =
            LZ4_compress_HC(reinterpret_cast<const char*>(payload.data()), reinterpret_cast<char*>(packed.data()),
                            int(payload.size()), int(packed.size()), LZ4HC_CLEVEL_DEFAULT);
        if (n <= 0) {
            error = "LZ4 compression failed";
            return false;
        }
        packed.resize(size_t(n));
    } else if (method != 0) {
        error = "unknown compression method " + std::to_string(method) + " (0 stored, 1 LZF, 4 LZ4)";
        return false;
    }
    const std::vector<u8>& body = method == 0 ? payload : packed;
    out.insert(out.end(), {'T', 'C', 'B', '3'});
    put32(out, method);
    put32(out, u32(body.size()));
    put32(out, u32(payload.size()));
    out.insert(out.end(), body.begin(), body.end());
    return true;
}

} // namespace tcb
