#include "Core/da/script_ExpressionEvaluator.h"

#include "Core/base/Debug.h"
#include "Core/mem/MemoryManager.h"
#include "Core/str/StringUtil.h"

#include <cctype>
#include <cmath>
#include <cstring>

namespace {

enum : u8 {
    opNumber = 0,
    opEqual = 1,
    opNotEqual = 2,
    opAnd = 3,
    opOr = 4,
    opDefined = 6,
    opNotDefined = 7,
    opNotGroup = 8,
};

constexpr f32 Epsilon = 1e-6f;
constexpr u32 MaxName = 1023;
constexpr u32 MaxMarker = 2047;

int precedence(u8 op) {
    switch (op) {
    case '!':
        return 13;
    case opDefined:
    case opNotDefined:
        return 11;
    case '^':
        return 5;
    case '*':
    case '/':
        return 4;
    case '+':
    case '-':
        return 3;
    case opEqual:
    case opNotEqual:
    case opAnd:
    case opOr:
        return 2;
    default:
        return 0; // '(' and the not-group
    }
}

bool is_one_operand(u8 op) {
    return op == opDefined || op == opNotDefined;
}

bool starts_with_nocase(const char* text, const char* word) {
    for (; *word; ++text, ++word)
        if (std::tolower(static_cast<unsigned char>(*text)) != *word)
            return false;
    return true;
}

const char* message_of(i32 error) {
    switch (error) {
    case 1:
        return "one of operands is missed";
    case 2:
        return "unmatched parenthesis";
    default:
        return "unknown symbol";
    }
}

} // namespace

ExpressionEvaluator::ExpressionEvaluator() = default;

ExpressionEvaluator::~ExpressionEvaluator() {
    if (_text)
        MemoryManager::tmp_allocator()->free(_text);
}

bool ExpressionEvaluator::set_variable(const char* name, f32 value) {
    const u32 key = StringUtil::hash(name ? name : "");
    if (!ASSERT(key != 0))
        return false;
    if (f32* known = _variables.find(key)) {
        *known = value;
        return true;
    }
    if (_variable_count >= MaxVariables)
        return false;
    if (_variables.insert(key, value) < 0)
        return false;
    ++_variable_count;
    return true;
}

bool ExpressionEvaluator::fail(i32 error, i32 column) {
    _error = error;
    _column = column;
    return false;
}

bool ExpressionEvaluator::push_operand(f32 value, i32 column) {
    const u32 index = _nodes.push_back(Node{value, -1, -1, column, opNumber});
    return index != Array<Node>::npos && _operands.push_back(index) != Array<u32>::npos;
}

bool ExpressionEvaluator::reduce() {
    Node op = *_operators.last();
    _operators.erase(_operators.last());
    const u32 need = is_one_operand(op.op) ? 1 : 2;
    if (_operands.count() < need)
        return fail(errorMissingOperand, op.column);
    op.right = i32(*_operands.last());
    _operands.erase(_operands.last());
    if (need == 2) {
        op.left = i32(*_operands.last());
        _operands.erase(_operands.last());
    }
    const u32 index = _nodes.push_back(op);
    return index != Array<Node>::npos && _operands.push_back(index) != Array<u32>::npos;
}

bool ExpressionEvaluator::compute(f32* result) {
    // Operands are created before the operators over them, so one pass in creation order computes
    // every node from values already known.
    for (u32 i = 0; i < _nodes.count(); ++i) {
        Node& n = _nodes[i];
        if (n.op == opNumber)
            continue;
        const bool one = is_one_operand(n.op) || n.op == opNotGroup;
        if (n.right < 0 || (!one && n.left < 0))
            return fail(errorMissingOperand, n.column);
        const f32 r = _nodes[u32(n.right)].value;
        const f32 l = one ? 0.0f : _nodes[u32(n.left)].value;
        switch (n.op) {
        case opDefined:
        case opNotDefined:
            n.value = r < Epsilon ? 0.0f : 1.0f;
            break;
        case opNotGroup:
            n.value = std::fabs(r) <= Epsilon ? 1.0f : 0.0f;
            break;
        case opEqual:
            n.value = std::fabs(l - r) < Epsilon ? 1.0f : 0.0f;
            break;
        case opNotEqual:
            n.value = std::fabs(l - r) < Epsilon ? 0.0f : 1.0f;
            break;
        case opAnd:
            n.value = std::fabs(l) > Epsilon && std::fabs(r) > Epsilon ? 1.0f : 0.0f;
            break;
        case opOr:
            n.value = std::fabs(l) > Epsilon || std::fabs(r) > Epsilon ? 1.0f : 0.0f;
            break;
        case '+':
            n.value = l + r;
            break;
        case '-':
            n.value = l - r;
            break;
        case '*':
            n.value = l * r;
            break;
        case '/':
            n.value = l / r;
            break;
        case '^':
            n.value = std::pow(l, r);
            break;
        default: // '!' between two operands
            n.value = 0.0f;
            break;
        }
    }
    *result = _nodes[*_operands.last()].value;
    return true;
}

bool ExpressionEvaluator::evaluate(const char* source, f32* result) {
    if (!ASSERT(result))
        return false;
    *result = 0.0f;
    const size_t len = source ? std::strlen(source) : 0;
    if (!ASSERT(len > 0))
        return fail(errorMissingOperand, 0);

    if (_text)
        MemoryManager::tmp_allocator()->free(_text);
    _text = nullptr;
    _operators.clear();
    _operands.clear();
    _nodes.clear();
    _error = errorNone;
    _column = 0;
    if (len >= 0x7FFFFFFFu)
        return fail(errorUnknownSymbol, 0);

    // Conversion: two-character operators and the keywords become one code each.
    _text = static_cast<char*>(MemoryManager::tmp_allocator()->alloc(u32(len) + 1));
    if (!_text)
        return fail(errorUnknownSymbol, 0);
    u32 out = 0;
    for (size_t i = 0; i < len && source[i] != '\r' && source[i] != '\n';) {
        const char c = source[i];
        const char next = source[i + 1];
        auto skip_keyword = [&](size_t letters) {
            i += letters;
            if (i < len)
                ++i;
        };
        if (c == '=' && next == '=') {
            _text[out++] = char(opEqual), i += 2;
        } else if (c == '!' && next == '=') {
            _text[out++] = char(opNotEqual), i += 2;
        } else if (c == '&' && next == '&') {
            _text[out++] = char(opAnd), i += 2;
        } else if (c == '|' && next == '|') {
            _text[out++] = char(opOr), i += 2;
        } else if (c == '!' && starts_with_nocase(source + i + 1, "defined")) {
            _text[out++] = char(opNotDefined);
            skip_keyword(8);
        } else if ((c == 'd' || c == 'D') && starts_with_nocase(source + i, "defined")) {
            _text[out++] = char(opDefined);
            skip_keyword(7);
        } else if (c == '!') {
            size_t j = i + 1;
            while (source[j] == ' ' || source[j] == '\t')
                ++j;
            _text[out++] = source[j] == '(' ? char(opNotGroup) : '!';
            ++i;
        } else {
            _text[out++] = c, ++i;
        }
    }
    _text[out] = 0;
    // Each character makes at most one node, operator and operand: room for all of them up front.
    if (_nodes.capacity() < out + 1 && _nodes.resize(out + 1))
        _nodes.clear();
    if (_operators.capacity() < out + 1 && _operators.resize(out + 1))
        _operators.clear();
    if (_operands.capacity() < out + 1 && _operands.resize(out + 1))
        _operands.clear();

    bool operand = false, pending_not = false, pending_minus = false;
    auto apply_pending = [&](f32 v) {
        if (pending_minus)
            v = -v;
        if (pending_not)
            v = std::fabs(v) <= Epsilon ? 1.0f : 0.0f;
        pending_minus = pending_not = false;
        operand = true;
        return v;
    };
    for (u32 i = 0; i < out;) {
        const unsigned char c = static_cast<unsigned char>(_text[i]);
        const i32 column = i32(i);
        if (std::isspace(c)) {
            ++i;
        } else if (std::isdigit(c)) {
            const f32 value = StringUtil::to_f32(StringUtil::parse_float(_text + i));
            while (i < out && (std::isdigit(static_cast<unsigned char>(_text[i])) || _text[i] == '.'))
                ++i;
            if (!push_operand(apply_pending(value), column))
                return fail(errorUnknownSymbol, column);
        } else if (std::isalpha(c)) {
            char name[MaxName + 1];
            u32 n = 0;
            while (i < out && (std::isalnum(static_cast<unsigned char>(_text[i])) || _text[i] == '_')) {
                if (n < MaxName)
                    name[n++] = _text[i];
                ++i;
            }
            name[n] = 0;
            const u8 top = _operators.empty() ? 0 : _operators.last()->op;
            const f32* known = _variables.find(StringUtil::hash(name));
            f32 value;
            if (known) {
                value = apply_pending(*known);
                if (top == opNotDefined)
                    value = 0.0f;
                else if (top == opDefined)
                    value = 1.0f;
            } else if (top == opDefined || top == opNotDefined) {
                value = apply_pending(top == opDefined ? 0.0f : 1.0f);
                value = top == opDefined ? 0.0f : 1.0f;
            } else {
                return fail(errorUnknownSymbol, column);
            }
            if (!push_operand(value, column))
                return fail(errorUnknownSymbol, column);
        } else if (c == opNotGroup || c == '(') {
            _operators.push_back(Node{0.0f, -1, -1, column, u8(c)});
            operand = false;
            ++i;
        } else if (c == '-' && !operand) {
            pending_minus = true;
            ++i;
        } else if (c == '!' && !operand) {
            pending_not = true;
            ++i;
        } else if (c == '+' || c == '-' || c == '*' || c == '/' || c == '^' || c == '!' || c == opEqual ||
                   c == opNotEqual || c == opAnd || c == opOr || c == opDefined || c == opNotDefined) {
            while (!_operators.empty() && precedence(_operators.last()->op) >= precedence(u8(c))) {
                const Node* top = _operators.last();
                if (_operands.count() < 2 && !is_one_operand(top->op))
                    return fail(errorMissingOperand, top->column);
                if (!reduce())
                    return false;
            }
            _operators.push_back(Node{0.0f, -1, -1, column, u8(c)});
            operand = false;
            ++i;
        } else if (c == ')') {
            for (;;) {
                if (_operators.empty())
                    return fail(errorParenthesis, column);
                if (_operators.last()->op == '(')
                    break;
                if (!reduce())
                    return false;
            }
            _operators.erase(_operators.last());
            if (!_operators.empty() && _operators.last()->op == opNotGroup) {
                if (_operands.empty())
                    return fail(errorMissingOperand, _operators.last()->column);
                Node group = *_operators.last();
                _operators.erase(_operators.last());
                group.right = i32(*_operands.last());
                const u32 index = _nodes.push_back(group);
                if (index == Array<Node>::npos)
                    return fail(errorUnknownSymbol, column);
                *_operands.last() = index;
            }
            operand = true;
            ++i;
        } else {
            ++i;
        }
    }
    while (!_operators.empty()) {
        const Node* top = _operators.last();
        if (top->op == '(' || top->op == opNotGroup)
            return fail(errorParenthesis, top->column);
        if (_operands.count() < 2 && !is_one_operand(top->op))
            return fail(errorMissingOperand, top->column);
        if (!reduce())
            return false;
    }
    if (_operands.empty())
        return fail(errorMissingOperand, 0);
    if (!compute(result)) {
        *result = 0.0f;
        return false;
    }
    return true;
}

bool ExpressionEvaluator::error_text(char* buffer, u32 size) const {
    if (_error == errorNone)
        return false;
    const char* text = _text ? _text : "";
    u32 length = u32(std::strlen(text));
    if (length > MaxMarker)
        length = MaxMarker;
    char marker[MaxMarker + 1];
    std::memset(marker, ' ', length);
    marker[length] = 0;
    if (_column >= 0 && u32(_column) < MaxMarker) {
        if (u32(_column) >= length) {
            std::memset(marker + length, ' ', u32(_column) - length);
            marker[_column + 1] = 0;
        }
        marker[_column] = '^';
    }
    StringUtil::format(buffer, size, "%s\n%s\n%s\n", message_of(_error), text, marker);
    return true;
}
