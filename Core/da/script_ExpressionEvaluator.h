// ExpressionEvaluator: computes a short arithmetic and logical expression over numbers and named
// variables, without the script language. Values are single-precision; logical results are 1 and 0.
//
// Operators, tightest first: '!' after an operand (gives 0); defined / !defined NAME; '^'; '*' '/';
// '+' '-'; "==" "!=" "&&" "||". All two-operand operators are left-associative; a '-' or '!' before an
// operand applies to the first number or name after it. Nothing is logged: a failed evaluation keeps
// an error code and column, which error_text() describes.
#pragma once

#include "Core/base/Types.h"
#include "Core/ct/Array.h"
#include "Core/ct/FixedHashTab.h"

class ExpressionEvaluator {
public:
    enum Error : i32 { errorNone = 0, errorMissingOperand = 1, errorParenthesis = 2, errorUnknownSymbol = 3 };
    static constexpr u32 MaxVariables = 256;

    ExpressionEvaluator();
    ~ExpressionEvaluator();
    ExpressionEvaluator(const ExpressionEvaluator&) = delete;
    ExpressionEvaluator& operator=(const ExpressionEvaluator&) = delete;

    // Defines or replaces a variable; false when all 256 slots hold other names. Variables persist
    // across evaluations.
    bool set_variable(const char* name, f32 value);

    // True with the value in result; false with result 0 and the error and its column set. The text
    // ends at its terminator or at the first line break.
    bool evaluate(const char* text, f32* result);

    // After a failure writes "%s\n%s\n%s\n": the message, the converted expression and a line with '^'
    // under the failing column (cut to size); false when the last evaluation did not fail.
    bool error_text(char* buffer, u32 size) const;

    i32 error() const { return _error; }
    i32 column() const { return _column; }

private:
    struct Node {
        f32 value;
        i32 left;
        i32 right;
        i32 column;
        u8 op;
    };

    bool fail(i32 error, i32 column);
    bool reduce();
    bool push_operand(f32 value, i32 column);
    bool compute(f32* result);

    char* _text = nullptr;
    i32 _error = errorNone;
    i32 _column = 0;
    Array<Node> _operators;
    Array<u32> _operands;
    Array<Node> _nodes;
    FixedHashTab<f32, MaxVariables> _variables;
    u32 _variable_count = 0;
};
