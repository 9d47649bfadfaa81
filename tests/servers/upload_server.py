#!/usr/bin/env python3
"""Log-upload server for the tests, on loopback.

usage: upload_server.py PORT_FILE OUT_DIR MODE
MODE "ok" answers 200, "fail" answers 500, "mute" reads the request and never answers.
Each request is parsed as a multipart form with the email package; OUT_DIR/request-N.txt holds
"path ...", "user-agent ...", "content-type ...", then per part "part NAME filename=F len=L" and
"value NAME=..." with the part's content (line breaks written as \\n).
"""
import os
import sys
import time
from email import policy
from email.parser import BytesParser
from http.server import BaseHTTPRequestHandler, HTTPServer


def escape(text):
    return text.replace('\\', '\\\\').replace('\n', '\\n').replace('\r', '\\r')


def write_atomic(path, data):
    with open(path + '.part', 'wb') as f:
        f.write(data)
    os.replace(path + '.part', path)


class Handler(BaseHTTPRequestHandler):
    count = 0

    def log_message(self, *args):
        pass

    def do_POST(self):
        Handler.count += 1
        length = int(self.headers.get('Content-Length', '0'))
        body = self.rfile.read(length)
        content_type = self.headers.get('Content-Type', '')
        message = BytesParser(policy=policy.HTTP).parsebytes(
            b'Content-Type: ' + content_type.encode('latin-1') + b'\r\n\r\n' + body)
        lines = [f'path {self.path}', f'user-agent {self.headers.get("User-Agent", "")}',
                 f'accept {self.headers.get("Accept", "")}', f'content-type {content_type}',
                 f'multipart {message.is_multipart()}']
        if message.is_multipart():
            for part in message.iter_parts():
                name = part.get_param('name', header='content-disposition')
                payload = part.get_payload(decode=True) or b''
                lines.append(f'part {name} filename={part.get_filename()} len={len(payload)}')
                lines.append(f'value {name}={escape(payload.decode("latin-1"))}')
        write_atomic(os.path.join(self.server.out_dir, f'request-{Handler.count}.txt'),
                     ('\n'.join(lines) + '\n').encode('latin-1'))
        if self.server.mode == 'mute':
            time.sleep(60)
            return
        status = 200 if self.server.mode == 'ok' else 500
        self.send_response(status)
        self.send_header('Content-Length', '2')
        self.end_headers()
        self.wfile.write(b'ok')


def main():
    port_file, out_dir, mode = sys.argv[1], sys.argv[2], sys.argv[3]
    server = HTTPServer(('127.0.0.1', 0), Handler)
    server.out_dir = out_dir
    server.mode = mode
    write_atomic(port_file, str(server.server_address[1]).encode())
    server.serve_forever()


if __name__ == '__main__':
    main()
