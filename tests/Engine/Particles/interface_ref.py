#!/usr/bin/python3
"""Models of an emitter interface's dotted paths and bindings, and the cases the tests run through the omni, cone
and point-cloud emitters' interfaces (standard library only; the schemas and the text form are record_ref.py's).

The path rules:
- a path longer than 219 characters names nothing (with the warning "attribute path longer than 219 characters,
  ignored: ..."); otherwise it is cut at "." into at most 8 parts, a part beginning at the first character that is
  neither "." nor a blank and running to the next "." (blanks inside and at its end stay);
- one part: the first member of the kind whose name equals the part; a part ending in "]" names the member whose
  whole name stands before its last "[" (the digits between the brackets are an index, anything else names
  nothing); for "any kind" (has_attribute, reset) the part is compared whole, brackets included;
- several parts: the first names a list of records (with its element index, which must lie below the list's count;
  at or beyond its capacity of 256 with the warning "index N of "point" is beyond its capacity (256), ignored") or,
  failing that, a nested record, and the rest is resolved inside it;
- an operation uses the kind's own table when the path names a member of the kind there, else the shared one;
- a reset of one part gives every member of exactly that name its default (a nested record all its defaults, a list
  no element); a reset of several parts goes down as a path does; resets answer false;
- element_count takes one whole member name: a nested record counts 1, a list its elements, own table first.

The binding rules: the binding keeps the text's first 59 characters; the text's first 251 characters have their
macro references "$(name)" replaced by the first macro of that name (a value of more than two characters in double
quotes loses them; an unknown name gives nothing; "$(eval" stays; a reference without its ")" ends the text); a
long-string member takes the expanded text; a float member takes the value of the last "$(eval expression)" that
evaluates (integer arithmetic with + - * and parentheses here), or 0 when none does, or, without "$(eval", the text
read as a plain number, or keeps its value with the warning "\"text\" is no number, \"path\" keeps its value".

Output: sections "@@ macros", "@@ paths <kind>", "@@ paths_text <kind>", "@@ binds <kind>", "@@ binds_text <kind>"
(the lines' fields are described where they are written).
"""
import os
import random
import re
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import record_ref as rr  # noqa: E402

FLOAT, BOOL, COLOR, LONG_STRING, STRUCT, ARRAY = rr.FLOAT, rr.BOOL, rr.COLOR, rr.LONG_STRING, rr.STRUCT, rr.ARRAY
STRING, INT = rr.STRING, rr.INT
ANY = -1
MAX_PATH = 219
MAX_PARTS = 8
CAPACITY = 256
MACROS = [('w', '3'), ('q', '"7"'), ('e', '""'), ('w', '9'), ('n' * 30, '5'), ('big', '1' + '0' * 70)]


FLT_MAX = 3.4028234663852886e38
OVERFLOW = 340282356779733661637539395458142568448.0  # halfway between FLT_MAX and 2^128: rounds to infinity


def f32(v):
    """The double rounded to single precision, as the engine converts: beyond the largest float's rounding range
    an infinity, below it the largest float."""
    if v != v:
        return v
    if abs(v) >= OVERFLOW:
        return float('inf') if v > 0 else float('-inf')
    if abs(v) > FLT_MAX:
        return FLT_MAX if v > 0 else -FLT_MAX
    return struct.unpack('<f', struct.pack('<f', v))[0]


def bits(v):
    return '%08x' % struct.unpack('<I', struct.pack('<f', v))[0]


class Model:
    def __init__(self, kind, block, schema, values):
        self.kind, self.block, self.schema = kind, block, schema
        self.base = rr.EMITTER
        self.own = schema[len(rr.EMITTER):]
        self.values = values
        self.log = 0
        self.bindings = {}
        self.names = [n[:27] for n, _ in MACROS]
        self.macro_values = [v[:59] for _, v in MACROS]

    # ---- paths ----

    def split(self, path):
        if not path:
            return []
        if len(path) > MAX_PATH:
            self.log += 1
            return []
        parts, i = [], 0
        while i < len(path):
            if path[i] in ' .':
                i += 1
                continue
            if len(parts) == MAX_PARTS:
                break
            end = path.find('.', i)
            end = len(path) if end < 0 else end
            parts.append(path[i:end])
            i = end
        return parts

    @staticmethod
    def find(schema, kind, part):
        """(record, index) of the kind the part names, or (None, 0)."""
        index = 0
        name = part
        if part.endswith(']'):
            open_at = part.rfind('[')
            if open_at < 0:
                return None, 0
            digits = part[open_at + 1:-1]
            if any(c not in '0123456789' for c in digits):
                return None, 0
            index = min(int(digits), 0xFFFFFFFF) if digits else 0
            name = part[:open_at]
        for r in schema:
            if r[1] == kind and r[0] == name:
                return r, index
        return None, 0

    def element(self, items, index):
        if index >= CAPACITY:
            self.log += 1
            return None
        return items[index] if index < len(items) else None

    def resolve(self, schema, values, parts, kind):
        """(record, the values holding it) at the path, or None."""
        if not parts:
            return None
        if len(parts) == 1:
            if kind == ANY:
                r = next((r for r in schema if r[0] == parts[0]), None)
            else:
                r, _ = self.find(schema, kind, parts[0])
            return (r, values) if r else None
        r, index = self.find(schema, ARRAY, parts[0])
        if r:
            e = self.element(values[r[0]], index)
            return self.resolve(r[2], e, parts[1:], kind) if e is not None else None
        r, _ = self.find(schema, STRUCT, parts[0])
        if r:
            return self.resolve(r[2], values[r[0]], parts[1:], kind)
        return None

    def route(self, kind, path):
        parts = self.split(path)
        table = self.own if self.resolve(self.own, self.values, parts, kind) else self.base
        return table, parts

    def has(self, kind, path):
        table, parts = self.route(kind, path)
        return self.resolve(table, self.values, parts, kind) is not None

    ABSENT = {FLOAT: 0.0, BOOL: False, COLOR: 0xFFFFFFFF, LONG_STRING: None}

    def get(self, kind, path):
        table, parts = self.route(kind, path)
        found = self.resolve(table, self.values, parts, kind)
        return found[1][found[0][0]] if found else self.ABSENT[kind]

    def set(self, kind, path, value):
        if kind == FLOAT and path in self.bindings:
            return False
        table, parts = self.route(kind, path)
        found = self.resolve(table, self.values, parts, kind)
        if not found:
            return False
        found[1][found[0][0]] = value[:251] if kind == LONG_STRING else value
        return True

    def reset_in(self, schema, values, parts):
        if not parts:
            return
        if len(parts) > 1:
            r, index = self.find(schema, ARRAY, parts[0])
            if r:
                e = self.element(values[r[0]], index)
                if e is not None:
                    self.reset_in(r[2], e, parts[1:])
                return
            r, _ = self.find(schema, STRUCT, parts[0])
            if r:
                self.reset_in(r[2], values[r[0]], parts[1:])
            return
        for name, kind, d in schema:
            if name == parts[0]:
                values[name] = rr.defaults(d) if kind == STRUCT else [] if kind == ARRAY else d

    def reset(self, path):
        table, parts = self.route(ANY, path)
        self.reset_in(table, self.values, parts)
        return False

    def element_count(self, name):
        for schema in (self.own, self.base):
            for r in schema:
                if r[1] in (STRUCT, ARRAY) and r[0] == name:
                    n = 1 if r[1] == STRUCT else len(self.values[r[0]])
                    if n or schema is self.base:
                        return n
                    break
        return 0

    def text(self):
        return rr.text(self.block, self.schema, self.values)

    # ---- bindings ----

    def expand(self, text):
        out, p = [], 0
        while p < len(text):
            if text[p] == '$' and text[p + 1:p + 2] == '(' and text[p + 2:p + 6] != 'eval':
                close = text.find(')', p + 2)
                if close < 0:
                    break
                name = text[p + 2:close]
                for n, v in zip(self.names, self.macro_values):
                    if n == name:
                        out.append(v[1:-1] if len(v) > 2 and v[0] == '"' and v[-1] == '"' else v)
                        break
                p = close + 1
                continue
            out.append(text[p])
            p += 1
        return ''.join(out)[:251]

    @staticmethod
    def evaluate_expression(expression):
        """The value of an expression of integers, + - * and parentheses, each step in single precision; None
        when it does not parse."""
        tokens = re.findall(r'\d+|[-+*()]|\S', expression)
        at = [0]

        def peek():
            return tokens[at[0]] if at[0] < len(tokens) else None

        def take():
            at[0] += 1
            return tokens[at[0] - 1]

        def factor():
            t = peek()
            if t == '(':
                take()
                v = expr()
                if v is None or peek() != ')':
                    return None
                take()
                return v
            sign = 1
            if t == '-':
                take()
                sign, t = -1, peek()
            if t is None or not t.isdigit():
                return None
            take()
            return sign * int(t)

        def term():
            v = factor()
            while v is not None and peek() == '*':
                take()
                w = factor()
                v = None if w is None else f32(v * w)
            return v

        def expr():
            v = term()
            while v is not None and peek() in ('+', '-'):
                op = take()
                w = term()
                v = None if w is None else f32(v + w if op == '+' else v - w)
            return v

        v = expr()
        return None if v is None or peek() is not None else v

    def evaluate(self, text):
        value, i = 0.0, 0
        while i + 6 < len(text):
            if text[i:i + 6] != '$(eval':
                i += 1
                continue
            end, depth = i + 2, 1
            while end < len(text):
                if text[end] == '(':
                    depth += 1
                elif text[end] == ')':
                    depth -= 1
                    if depth == 0:
                        break
                end += 1
            if end >= len(text):
                break
            v = self.evaluate_expression(text[i + 6:end][:255])
            if v is not None:
                value = float(v)
            i = end + 1
        return f32(value)

    @staticmethod
    def plain_number(text):
        m = re.fullmatch(r'[ \t\n\v\f\r]*([+-]?\d+(\.\d+)?)[ \t]*', text)
        return f32(float(m.group(1))) if m else None

    def table_of(self, parts, kind):
        if self.resolve(self.own, self.values, parts, kind):
            return self.own
        return self.base if self.resolve(self.base, self.values, parts, kind) else None

    def bind(self, path, text):
        parts = self.split(path)
        if not parts:
            return False
        self.bindings[path] = text[:59]
        expanded = self.expand(text[:251])
        self.table_of(parts, STRING)
        table = self.table_of(parts, LONG_STRING)
        if table:
            found = self.resolve(table, self.values, parts, LONG_STRING)
            found[1][found[0][0]] = expanded
            return True
        table = self.table_of(parts, FLOAT) or self.table_of(parts, INT)
        if not table:
            return True
        if '$(eval' in expanded:
            value = self.evaluate(expanded)
        else:
            value = self.plain_number(expanded)
            if value is None:
                self.log += 1
                return True
        found = self.resolve(table, self.values, parts, FLOAT)
        found[1][found[0][0]] = value
        return True


# ---- the cases ----

def initial_values(kind, schema):
    values = rr.defaults(schema)
    if kind == 'point_cloud':  # record_ref.py's "in_two.tc"
        values = rr.overlay(schema, values, {'shape': {'point': rr.numbered_points(2)}})
    return values


def member_paths(schema, prefix=''):
    """Every path of the schema, nested records and list elements included (elements 0, 1 and 2)."""
    out = []
    for name, kind, d in schema:
        out.append(prefix + name)
        if kind == STRUCT:
            out += member_paths(d, prefix + name + '.')
        elif kind == ARRAY:
            for i in ('', '[0]', '[1]', '[2]'):
                out += member_paths(d, prefix + name + i + '.')
    return out


def vocabulary(schema):
    words = set()
    for path in member_paths(schema):
        words.update(re.sub(r'\[\d*\]', '', part) for part in path.split('.'))
    return sorted(words) + ['r', 'ra', 'Rate', 'particle', 'x ', ' y', 'point[1][0]']


def random_path(rng, schema):
    paths, words = member_paths(schema), vocabulary(schema)
    roll = rng.random()
    if roll < 0.7:
        parts = rng.choice(paths).split('.')
        if rng.random() < 0.3:
            parts.append(rng.choice(words))
        if rng.random() < 0.2 and len(parts) > 1:
            parts.pop(0)
    else:
        parts = [rng.choice(words) for _ in range(rng.choice([1, 1, 2, 3, 4, 8, 9, 10]))]
    suffixes = ['', '', '', '', '[0]', '[1]', '[2]', '[5]', '[]', '[x]', '[300]', ']', '[-1]']
    parts = [p + (rng.choice(suffixes) if rng.random() < 0.12 else '') for p in parts]
    separators = ['.'] * 16 + ['..', '. ', ' .']
    path = parts[0] + ''.join(rng.choice(separators) + p for p in parts[1:])
    roll = rng.random()
    if roll < 0.05:
        path = '.' * rng.choice([0, 1, 2]) + path
    elif roll < 0.1:
        path = ' ' + path
    elif roll < 0.13:
        path = path + rng.choice(['.', ' ', '..'])
    elif roll < 0.17:
        path = '.' * (MAX_PATH - len(path) + rng.choice([0, 1])) + path  # 219 or 220 characters
    elif roll < 0.18:
        path = ''
    return path


def random_float(rng):
    roll = rng.random()
    if roll < 0.05:
        return -0.0
    if roll < 0.1:
        return f32(rng.choice([0.000001, -0.0000004, 99999.5, -12345.25]))
    return f32(round(rng.uniform(-1000.0, 1000.0), 3))


def random_text(rng, length):
    alphabet = 'abcdefghijklmnopqrstuvwxyz0123456789_./-'
    return ''.join(rng.choice(alphabet) for _ in range(length))


def path_cases(rng, model, count):
    """Fields: path; has_attribute, has_float, has_int, has_bool, has_color, has_long_string, has_string (0/1);
    get_float (hex bits), get_bool, get_color (hex), get_long_string ('-' for none, else '=' and the text);
    element_count of the path as a name; the action (float, bool, color, long_string, reset or empty), its value
    (hex bits, 0/1, hex word or text) and its answer; the warnings of the case."""
    lines = []
    while len(lines) < count:
        path = random_path(rng, model.schema)
        model.log = 0
        f = [path]
        f += ['1' if model.has(ANY, path) else '0']
        for kind in (FLOAT, INT, BOOL, COLOR, LONG_STRING, STRING):
            f.append('1' if kind in (FLOAT, BOOL, COLOR, LONG_STRING) and model.has(kind, path) else '0')
            if kind in (INT, STRING):  # no member of these kinds: the model only splits the path (for its warning)
                model.route(kind, path)
        f.append(bits(model.get(FLOAT, path)))
        f.append('1' if model.get(BOOL, path) else '0')
        f.append('%08x' % model.get(COLOR, path))
        text = model.get(LONG_STRING, path)
        f.append('-' if text is None else '=' + text)
        f.append(str(model.element_count(path)))
        action = rng.choice(['', '', 'float', 'float', 'bool', 'color', 'long_string', 'reset'])
        if action == 'float':
            v = random_float(rng)
            f += [action, bits(v), '1' if model.set(FLOAT, path, v) else '0']
        elif action == 'bool':
            v = rng.random() < 0.5
            f += [action, '1' if v else '0', '1' if model.set(BOOL, path, v) else '0']
        elif action == 'color':
            v = rng.getrandbits(32)
            f += [action, '%08x' % v, '1' if model.set(COLOR, path, v) else '0']
        elif action == 'long_string':
            v = random_text(rng, rng.choice([0, 12, 251, 300]))
            f += [action, v, '1' if model.set(LONG_STRING, path, v) else '0']
        elif action == 'reset':
            f += [action, '', '1' if model.reset(path) else '0']
        else:
            f += ['', '', '']
        f.append(str(model.log))
        lines.append('\t'.join(f))
    return lines


def random_expression(rng, depth=0):
    roll = rng.random()
    if depth > 1 or roll < 0.35:
        return rng.choice([str(rng.randint(0, 12)), '$(w)', '$(q)'])
    op = rng.choice(['+', '-', '*'])
    left, right = random_expression(rng, depth + 1), random_expression(rng, depth + 1)
    text = left + op + right
    return '(' + text + ')' if rng.random() < 0.3 else text


def random_segment(rng):
    roll = rng.random()
    if roll < 0.4:
        expression = random_expression(rng)
        if rng.random() < 0.15:
            expression += rng.choice(['+', '*$(u)', '+x'])  # an expression that does not evaluate
        return '$(eval ' + expression + ')'
    if roll < 0.7:
        number = str(rng.randint(-50, 500)) + (('.' + str(rng.randint(0, 999))) if rng.random() < 0.5 else '')
        return rng.choice(['', ' ', '  ']) + number + rng.choice(['', ' '])
    if roll < 0.7:
        return rng.choice(['$(w)', '$(q)', '$(e)', '$(u)', '$(big)', '$(' + 'n' * 27 + ')', '$(' + 'n' * 30 + ')'])
    if roll < 0.8:
        return rng.choice(['fast', 'wide', 'abc', '12x', '-', 'x$(w)y'])
    if roll < 0.9:
        return ' ' * rng.choice([10, 60, 250])
    return rng.choice(['$(w', '$(eval 1+2', '$('])  # an unfinished reference or expression


def bind_paths(schema):
    out = []
    for name, kind, d in schema:
        if kind in (FLOAT, BOOL, COLOR, LONG_STRING):
            out.append(name)
        elif kind == STRUCT:
            out += [name + '.' + p for p in bind_paths(d)] + [name]
        elif kind == ARRAY:
            for i in ('[1]', '[5]', '[300]', ''):
                out += [name + i + '.' + p for p in bind_paths(d)]
    return out


def bind_cases(rng, model, count):
    """Fields: path; text; bind's answer; is_bound afterwards; the binding's text ('-' when none); get_float (hex
    bits) and get_long_string ('-' or '=' and the text) of the path afterwards; the warnings of the case."""
    paths = bind_paths(model.schema) + ['no_such', 'rate.x', 'rate[0]', '.' * 220 + 'rate', '']
    own = bind_paths(model.own)
    lines = []
    for _ in range(count):
        path = rng.choice(own if rng.random() < 0.3 else paths)
        text = ''.join(random_segment(rng) for _ in range(rng.choice([1, 1, 2, 3])))
        model.log = 0
        done = model.bind(path, text)
        f = [path, text, '1' if done else '0']
        bound = path in model.bindings
        f += ['1' if bound else '0', model.bindings[path] if bound else '-']
        f.append(bits(model.get(FLOAT, path)))
        t = model.get(LONG_STRING, path)
        f.append('-' if t is None else '=' + t)
        f.append(str(model.log))
        lines.append('\t'.join(f))
    return lines


def main():
    out = ['@@ macros'] + ['%s\t%s' % m for m in MACROS]
    for index, (kind, block, schema) in enumerate(rr.EMITTER_KINDS):
        if kind == 'point':
            continue
        rng = random.Random(182 + index)
        model = Model(kind, block, schema, initial_values(kind, schema))
        out += ['@@ paths ' + kind] + path_cases(rng, model, 500)
        out += ['@@ paths_text ' + kind] + model.text().rstrip('\n').split('\n')
        model = Model(kind, block, schema, initial_values(kind, schema))
        out += ['@@ binds ' + kind] + bind_cases(rng, model, 200)
        out += ['@@ binds_text ' + kind] + model.text().rstrip('\n').split('\n')
    sys.stdout.write('\n'.join(out) + '\n')


if __name__ == '__main__':
    main()
