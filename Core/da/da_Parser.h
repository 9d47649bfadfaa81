// DataParser: reads a configuration document, given as a file name or an open stream, into a DataTree.
//
// Formats: 0 detects from the first four bytes ("<?" XML, "TCB3" binary, '[' or '{' JSON, anything
// else text), 1 XML, 2 the text configuration format (".tc"), 3 binary (".tcb"), 4 JSON. Every text
// document starts from a cleared tree, an empty block stack and no defines; the tree keeps whatever
// was added before a failure. After a false result error_text() holds the last failure's message (at
// most 251 characters). One thread at a time; the parser may read any number of documents.
//
// The text format, in brief: statements "name = value" and blocks "name { ... }", separated by
// whitespace or ';'; "//" and "/* */" comments; values plain, quoted ("..."), wide ([[...]]) or
// computed ($(eval ...)); a type suffix ":b :c :d :f :n :s :t :w" on a name forces the value's type;
// "#define NAME VALUE" and "#include <file>" or "#include "file"" directives; $(NAME) inserts a define
// (the empty reference "$()" inserts nothing). In string values \" stands for a quote, \n for a line
// break (a line feed) and \\ for one backslash; any other backslash is kept as it is.
// Includes nest at most 32 deep, may not include a file that is already open, and a relative include
// name may not climb out of the directory it is resolved against.
#pragma once

#include "Core/base/Types.h"
#include "Core/str/FixedString.h"

class DataTree;
class JsonTokens;
class JsonValue;
class InStream;

class DataParser {
public:
    enum Format : i32 { formatDetect = 0, formatXML = 1, formatText = 2, formatBinary = 3, formatJSON = 4 };
    static constexpr u32 MaxIncludeDepth = 32;

    DataParser();
    ~DataParser();
    DataParser(const DataParser&) = delete;
    DataParser& operator=(const DataParser&) = delete;

    // true reads files (the document and its includes) through the archive slot of the file-system
    // table, false through the disk slot.
    void use_archive(bool archive);

    // Opens the file through the chosen slot ("failed to open config file \"%s\" for reading\n" on the
    // channel "DataParser" when it does not open), parses it and closes it.
    bool parse_file(const char* name, DataTree* tree, i32 format = formatDetect);
    // Parses from the stream's position; messages name the document "stream".
    bool parse(InStream* stream, DataTree* tree, i32 format = formatDetect);
    // The same with messages naming the document by the name given (the file the stream reads).
    bool parse(InStream* stream, const char* name, DataTree* tree, i32 format = formatDetect) {
        return parse_named(stream, name ? name : "stream", tree, format);
    }

    const char* error_text() const { return _error.text(); }

    // Converts one JSON value under the parent node: numbers, strings, booleans and null become
    // attributes with the name (null as the text "null"); arrays and objects with elements become a child
    // node with the name (the parent itself when the name is null) holding their elements, named by index
    // ("0", "1", ...) or by key. Empty arrays and objects add nothing. A top-level scalar (name null)
    // becomes an attribute with the empty name.
    static void json_to_tree(const char* name, const JsonValue& value, DataTree* tree, i32 parent);

    class CFGParser;
    class XMLParser;
    class BinaryParser;

private:
    bool parse_named(InStream* stream, const char* name, DataTree* tree, i32 format);
    bool read_json(InStream* stream, DataTree* tree);
    // Builds the tree of a document read as tokens, as json_to_tree converts its values; the bytes of
    // the tokens' texts may be read up to readable_end.
    static void json_tokens_to_tree(const JsonTokens& tokens, DataTree* tree, const u8* readable_end);
    bool read_xml(InStream* stream, const char* name, DataTree* tree);
    bool read_binary(InStream* stream, const char* name, DataTree* tree);

    // Tests read documents both ways and compare: false reads every statement a character at a time,
    // without the reader of whole statements.
    friend struct DataParserTestAccess;
    static inline bool _statement_reader = true;
    // The size of the chunks the XML reader takes its document in; tests make them smaller.
    static inline u32 _xml_chunk_size = 64 * 1024;

    FixedString<256> _error;
    bool _use_archive = false;
    CFGParser* _text = nullptr;
};
