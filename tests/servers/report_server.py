#!/usr/bin/env python3
"""Bug-report server for the tests, on loopback.

usage: report_server.py PORT_FILE OUT_DIR MODE
MODE "ack" answers every zero byte with one byte; "mute" accepts and reads but never answers.
The stream of each connection is split at its zero bytes into documents (the last one ends with the
connection); each is parsed with xml.etree. OUT_DIR/conn-N.txt describes connection N: a line
"documents K", then per document "doc I ok" (or "doc I empty", "doc I error ...") followed by its
elements flattened as "I:path@attribute=value" and "I:path#len=L", "I:path#text=..." lines (line
breaks written as \\n; a long text as its #head and #tail of 300 characters, the position of the
log's omission marker in #marker-at and the number of its X characters in #count-X).
"""
import os
import socket
import sys
import xml.etree.ElementTree as ET


def escape(text):
    return text.replace('\\', '\\\\').replace('\n', '\\n').replace('\r', '\\r')


def flatten(element, path, lines):
    for name, value in element.attrib.items():
        lines.append(f'{path}@{name}={escape(value)}')
    text = element.text or ''
    lines.append(f'{path}#len={len(text)}')
    if len(text) <= 20000:
        lines.append(f'{path}#text={escape(text)}')
    else:
        lines.append(f'{path}#head={escape(text[:300])}')
        lines.append(f'{path}#tail={escape(text[-300:])}')
        marker = '\n\n<-- Some log contents omitted in bug report due to length limit -->\n\n'
        lines.append(f'{path}#marker-at={text.find(marker)}')
        lines.append(f'{path}#count-X={text.count("X")}')
    for child in element:
        flatten(child, f'{path}/{child.tag}', lines)


def write_atomic(path, data):
    with open(path + '.part', 'wb') as f:
        f.write(data)
    os.replace(path + '.part', path)


def main():
    port_file, out_dir, mode = sys.argv[1], sys.argv[2], sys.argv[3]
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(('127.0.0.1', 0))
    server.listen(16)
    write_atomic(port_file, str(server.getsockname()[1]).encode())
    count = 0
    while True:
        conn, _ = server.accept()
        count += 1
        conn.settimeout(60)
        data = bytearray()
        try:
            while True:
                chunk = conn.recv(1 << 16)
                if not chunk:
                    break
                if mode == 'ack':
                    conn.sendall(b'\x01' * chunk.count(0))
                data += chunk
        except OSError:
            pass
        conn.close()
        documents = bytes(data).split(b'\x00')
        lines = [f'documents {len(documents)}']
        for i, doc in enumerate(documents):
            if not doc:
                lines.append(f'doc {i} empty')
                continue
            try:
                root = ET.fromstring(doc.decode('latin-1'))
            except ET.ParseError as error:
                lines.append(f'doc {i} error {error}')
                continue
            lines.append(f'doc {i} ok')
            flatten(root, f'{i}:{root.tag}', lines)
        write_atomic(os.path.join(out_dir, f'conn-{count}.txt'), ('\n'.join(lines) + '\n').encode('latin-1'))


if __name__ == '__main__':
    main()
