#!/usr/bin/python3
"""Starts the program in a fresh copy of the data folder (HOME and XDG_DATA_HOME inside it), waits until
it enters its main loop, sends it a signal and passes when it exits 0 after the orderly shutdown: the
main window closed, the application un-initialised and the session log closed, with the render device
released on its window: no error of the device logged, and the last frame written by the capture switch
(TARVOS_CAPTURE) as a PNG of the window's size.

Usage: signaltest.py program data-dir INT|TERM
"""
import os
import shutil
import struct
import signal
import subprocess
import sys
import tempfile
import time


def wait_for(predicate, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if predicate():
            return True
        time.sleep(0.05)
    return predicate()


def main():
    program, data, name = sys.argv[1], sys.argv[2], sys.argv[3]
    number = getattr(signal, 'SIG' + name)
    work = tempfile.mkdtemp(prefix='tarvos-signal-')
    try:
        shutil.copytree(data, work, dirs_exist_ok=True)
        capture = os.path.join(work, 'frame.png')
        env = dict(os.environ, HOME=work, XDG_DATA_HOME=os.path.join(work, 'xdg'), TARVOS_CAPTURE=capture)
        output_path = os.path.join(work, 'output.txt')
        with open(output_path, 'wb') as output:
            child = subprocess.Popen([program], cwd=work, env=env, stdin=subprocess.DEVNULL, stdout=output,
                                     stderr=subprocess.STDOUT)

        def output_text():
            with open(output_path, 'rb') as f:
                return f.read().decode('utf-8', 'replace')

        def fail(message):
            if child.poll() is None:
                child.kill()
                child.wait()
            print(output_text())
            print('signal test (SIG%s): %s' % (name, message))
            return 1

        if not wait_for(lambda: 'entering main loop' in output_text() or child.poll() is not None, 60):
            return fail('the program did not enter its main loop')
        if child.poll() is not None:
            return fail('the program ended before its main loop, exit code %d' % child.returncode)
        child.send_signal(number)
        try:
            code = child.wait(60)
        except subprocess.TimeoutExpired:
            return fail('the program did not end')
        if code != 0:
            return fail('exit code %d' % code)
        logs = [f for f in os.listdir(work) if f.startswith('Tarvos') and f.endswith('.log')]
        if len(logs) != 1:
            return fail('%d session logs' % len(logs))
        with open(os.path.join(work, logs[0]), 'rb') as f:
            log = f.read().decode('utf-8', 'replace')
        expected = ['SIG%s received, closing the main window' % name, 'app un-initialized', 'app deleted',
                    'closed at']
        at = [log.find(text) for text in expected]
        if -1 in at or at != sorted(at):
            return fail('the session log lacks, or misorders, %s:\n%s' % (expected, log))
        errors = [line for line in log.splitlines() if '[E] Direct3D9' in line]
        if errors:
            return fail('render device errors in the session log:\n%s' % '\n'.join(errors))
        if not os.path.exists(capture):
            return fail('no captured frame')
        with open(capture, 'rb') as f:
            head = f.read(24)
        # The PNG signature, then the IHDR chunk's width and height (big-endian); the window is 1280 x 720.
        if head[:8] != b'\x89PNG\r\n\x1a\n' or struct.unpack('>II', head[16:24]) != (1280, 720):
            return fail('the captured frame is no 1280 x 720 PNG')
        print('signal test (SIG%s) passed' % name)
        return 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == '__main__':
    sys.exit(main())
