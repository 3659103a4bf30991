#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the seed corpus of every fuzz target into FOLDER/TARGET/ (by default
build-fuzz/seeds) from the tests' own cases: the string literals of the unit tests that
exercise the target's parser, cut and joined the way the target reads its
input, and for the entry target the calls of the unit and end-to-end tests,
encoded as the target decodes them. `tests/fuzz/run.sh --merge TARGET
FOLDER/TARGET` folds them into the kept corpus."""
import hashlib
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
UNIT = os.path.join(HERE, '..', 'unit')
SEEDS = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, '..', '..', 'build-fuzz', 'seeds')

LITERAL = re.compile(r'"((?:[^"\\\n]|\\.)*)"')


def literals(*files):
    """The string literals of the files, escapes decoded, in order."""
    out = []
    for name in files:
        text = open(os.path.join(UNIT, name), encoding='utf-8').read()
        for m in LITERAL.finditer(text):
            raw = m.group(1)
            try:
                value = raw.encode('latin-1', 'backslashreplace').decode('unicode_escape').encode('latin-1')
            except (UnicodeDecodeError, UnicodeEncodeError):
                value = raw.encode('utf-8')
            out.append(value)
    return out


def pairs(values):
    return [a + b'\0' + b for a, b in zip(values, values[1:])]


def write(target, seeds):
    folder = os.path.join(SEEDS, target)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    kept = set()
    for seed in seeds:
        if len(seed) > 4096 or seed in kept:
            continue
        kept.add(seed)
        with open(os.path.join(folder, hashlib.sha1(seed).hexdigest()[:16]), 'wb') as f:
            f.write(seed)
    print(f'{target}: {len(kept)} seeds')


# ---- the entry target's encoding ----

FUNCTIONS = ['SysCls', 'SysCurpos', 'SysCurState', 'SysDriveInfo', 'SysDriveMap', 'SysDropFuncs',
             'SysFileDelete', 'SysFileSearch', 'SysFileTree', 'SysGetEA', 'SysGetKey', 'SysGetMessage', 'SysIni',
             'SysLoadFuncs', 'SysMkDir', 'SysVeskVer', 'SysRmDir', 'SysSearchPath', 'SysSleep', 'SysTempFileName',
             'SysTextScreenRead', 'SysTextScreenSize', 'SysPutEA', 'SysWaitNamedPipe', 'SysSetIcon',
             'SysRegisterObjectClass', 'SysDeregisterObjectClass', 'SysCreateObject', 'SysQueryClassList',
             'SysDestroyObject', 'SysSetObjectData']
OMITTED = None


def call(function, *args, refuse=0, fail=0):
    """One call: the function, its arguments (None omitted, b'' empty), the
    refusal byte and the allocation byte."""
    out = bytes([FUNCTIONS.index(function), len(args)])
    for a in args:
        if a is None:
            out += b'\0'
        elif a == b'':
            out += b'\1'
        else:
            a = a.encode('latin-1') if isinstance(a, str) else a
            out += b'\2' + (bytes([len(a)]) if len(a) < 255 else bytes([255, (len(a) - 255) >> 8, (len(a) - 255) & 0xFF]))
            out += a
    return out + bytes([refuse, fail])


def program(*calls, keys=b''):
    return bytes([len(calls) - 1]) + b''.join(calls) + keys


ENTRY = [
    program(call('SysFileTree', '*.txt', 'files', 'F')),
    program(call('SysFileTree', '/tree/*', 's', 'SB')),
    program(call('SysFileTree', 'dir1\\*', 'x', 'SO', '*+***', '-+---')),
    program(call('SysFileTree', 'C:\\dir1\\', 'x', 'DT')),
    program(call('SysFileTree', '*', 'stem', 'S', refuse=0x40 | 2)),
    program(call('SysFileTree', 'dir2\\ro.txt', 'f', 'F', '***+*', '+**-*')),
    program(call('SysFileSearch', 'target', 'a.txt', 'lines', 'N')),
    program(call('SysFileSearch', 'line', 'b.txt', 'l', 'C')),
    program(call('SysFileSearch', 'deep', 'dir1/sub/deep.txt', 'l'), call('SysFileSearch', 'x', 'empty.txt', 'l')),
    program(call('SysFileSearch', 'e', 'a.txt', 'l', refuse=0x80 | 1)),
    program(call('SysIni', 'USER', 'App', 'Key')),
    program(call('SysIni', 'USER', 'ALL:', 'apps')),
    program(call('SysIni', OMITTED, 'App', 'ALL:', 'keys')),
    program(call('SysIni', 'USER', 'App', 'Key', 'New'), call('SysIni', 'USER', 'App', 'Key')),
    program(call('SysIni', OMITTED, 'App', 'DELETE:'), call('SysIni', 'BOTH', 'ALL:', 's')),
    program(call('SysIni', '/tree/system.ini', 'System', 'Key')),
    program(call('SysIni', 'SYSTEM', 'System', 'ALL:', 'k')),
    program(call('SysIni', 'USER', 'Second', 'Key', fail=1)),
    program(call('SysIni', 'other.ini', 'A', 'K', 'V'), call('SysIni', 'other.ini', 'ALL:', 'a')),
    program(call('SysGetEA', 'a.txt', 'comment', 'v'), call('SysPutEA', 'a.txt', 'x', 'value')),
    program(call('SysGetEA', 'dir1/x.dat', '.type', 'v', fail=1)),
    program(call('SysPutEA', 'a.txt', 'comment', ''), call('SysGetEA', 'a.txt', 'COMMENT', 'v')),
    program(call('SysCreateObject', 'Application', 'T', '<DESKTOP>', 'Exec=x;OBJECTID=<T>'),
            call('SysSetObjectData', '<T>', 'Icon=x'), call('SysDestroyObject', '<T>')),
    program(call('SysCreateObject', 'Folder', 'F', '/tree/away', 'OBJECTID=<F>', 'R')),
    program(call('SysCreateObject', 'Link', 'L', '<APPLICATIONS>', 'URL=https://x/a^;b;', 'U')),
    program(call('SysSetObjectData', '<EDITOR>', 'Name=Renamed;Exec=vi')),
    program(call('SysDestroyObject', '<EXAMPLE>'), call('SysDestroyObject', '<THINGS>')),
    program(call('SysQueryClassList', 'c')),
    program(call('SysQueryClassList', 'c', fail=1)),
    program(call('SysRegisterObjectClass', 'C2', 'm'), call('SysDeregisterObjectClass', 'MyClass')),
    program(call('SysSetIcon', 'a.txt', 'i.png')),
    program(call('SysGetKey', 'NOECHO'), call('SysGetKey'), keys=b'\x1b[A'),
    program(call('SysGetKey', 'ECHO'), keys=b'x'),
    program(call('SysCurpos', '3', '4'), call('SysCurpos'), call('SysCurState', 'OFF')),
    program(call('SysCls'), call('SysTextScreenRead', '0', '0', '10'), call('SysTextScreenSize')),
    program(call('SysTextScreenRead', '1', '5')),
    program(call('SysDriveInfo', 'C:'), call('SysDriveInfo', 'D'), call('SysDriveInfo', 'e:')),
    program(call('SysDriveMap', 'C:', 'USED'), call('SysDriveMap', OMITTED, 'REMOTE'), call('SysDriveMap', 'A', 'FREE')),
    program(call('SysDriveMap', 'D', 'LOCAL'), call('SysDriveMap', 'c', 'DETACHED')),
    program(call('SysFileDelete', 'a.txt'), call('SysMkDir', 'newdir'), call('SysRmDir', 'dir1/empty')),
    program(call('SysFileDelete', 'dir2/ro.txt'), call('SysRmDir', 'dir1'), call('SysMkDir', 'C:\\dir1')),
    program(call('SysSearchPath', 'PATH', 'sh'), call('SysSearchPath', 'HOME', 'Desktop')),
    program(call('SysTempFileName', 'tmp???.txt'), call('SysTempFileName', 'C:\\dir1\\x!!', '!')),
    program(call('SysTempFileName', 'x' * 300 + '?')),
    program(call('SysGetMessage', '1'), call('SysGetMessage', '2', 'KVE001.MSG', 'a', 'b')),
    program(call('SysGetMessage', '317', OMITTED, '%1', ''), call('SysGetMessage', '5', 'nofile.msg')),
    program(call('SysVeskVer'), call('SysSleep', '1'), call('SysWaitNamedPipe', '\\PIPE\\ready', '10')),
    program(call('SysWaitNamedPipe', '\\pipe\\x', '-1')),
    program(call('SysLoadFuncs'), call('SysDropFuncs')),
    program(call('SysIni', 'USER', 'App', 'Key', 'v' * 400), call('SysIni', 'USER', 'App', 'Key')),
]


def catalogs():
    """Message catalogs made by gencat, each also as a big-endian writer
    would make it, and the crafted header of a huge table."""
    sources = [
        '',
        '$set 1\n1 one\n2 two %1\n',
        '$set 1\n' + ''.join('%d text %d\n' % (n * 7, n) for n in range(1, 40)) + '$set 3\n7 seven\n',
        '$set 1\n1 \n317 number %1 not in %2\n318 no file %1\n999999999 last\n',
        '$set 1\n1 ' + 'x' * 600 + '\n2 caf\u00e9 %1%2\n',
    ]
    out = [struct.pack('<III', 0x960408de, 0x10000000, 1) + bytes(64)]
    with tempfile.TemporaryDirectory() as folder:
        for n, source in enumerate(sources):
            src, cat = os.path.join(folder, '%d.src' % n), os.path.join(folder, '%d.msg' % n)
            with open(src, 'w', encoding='utf-8') as f:
                f.write(source)
            subprocess.run(['gencat', cat, src], check=True)
            little = open(cat, 'rb').read()
            magic, size, depth = struct.unpack('<III', little[:12])
            copy = 12 * size * depth
            big = struct.pack('>III', magic, size, depth) + little[12 + copy:12 + 2 * copy] + little[12:12 + copy]
            out += [little, big + little[12 + 2 * copy:]]
    return out


def main():
    write('entry', ENTRY)

    frame = literals('frame_test.cpp')
    write('format', [b'\2' + f + b'\0' + bytes(range(40)) for f in frame] +
          [b'\0' + bytes([b, s]) + bytes(range(12)) for b in range(0, 15, 3) for s in (0, 1)] +
          [b'\1' + bytes([f, w, c]) + b'\x80\0\0\x05' for f in range(3) for w in (0, 5, 12) for c in range(4)])
    write('whole_number', frame + pairs(frame))
    tree = literals('filetree_test.cpp')
    write('tree_options', pairs(tree) + [b'SB\0*+***\0-+---\0dir1\\*.txt\0/tree/dir1/x.dat\0' + bytes(range(64))])
    wild = literals('wildcard_test.cpp')
    write('wildcard', pairs(wild))
    write('key_decoder', literals('key_decoder_test.cpp', 'console_host_test.cpp'))
    messages = literals('messages_test.cpp')
    write('message_inserts', [b'\x40' + p for p in pairs(messages)] + [b'\x10' + m for m in messages])
    write('catalog', catalogs())
    write('setup_string', literals('desktop_setup_test.cpp', 'win_desktop_test.cpp'))
    desktop = literals('desktop_escapes_test.cpp', 'desktop_names_test.cpp', 'desktop_text_test.cpp',
                       'desktop_keys_test.cpp')
    write('entry_escapes', desktop + [b'\0'.join(desktop[i:i + 4]) for i in range(0, len(desktop), 2)])
    write('mount_table', literals('path_model_test.cpp', 'driveinfo_test.cpp') +
          [b'/dev/sda1 / ext4 rw 0 0\n/dev/sdb1 /mnt/a\\040b ext4 rw 0 0\nserver:/x /net nfs4 rw 0 0\n'])
    users = literals('user_dirs_test.cpp')
    write('user_dirs', [b'DESKTOP\0' + u for u in users])
    # A socket-diagnostics answer: one listening socket bound to a file, then
    # the end of the dump.
    socket = struct.pack('=BBBBIII', 1, 1, 10, 0, 1234, 0, 0)
    vfs = struct.pack('=HHII', 12, 1, 0x800001, 5678)
    message = struct.pack('=IHHII', 16 + len(socket) + len(vfs), 20, 2, 7, 0) + socket + vfs
    done = struct.pack('=IHHIIi', 20, 3, 2, 7, 0, 0)
    pipes = literals('dos_pipes_test.cpp')
    write('socket_diag', [struct.pack('=I', 7) + message + done, struct.pack('=I', 7) + done] +
          [struct.pack('=I', 5) + p for p in pipes])
    stored = [s for s in literals('dos_files_test.cpp', 'attribute_change_test.cpp', 'filetree_test.cpp')
              if s.startswith(b'0x')]
    write('stored_attributes', [bytes([k]) + s for k in (0, 2, 5) for s in stored + [b'0x21 1700000000.123456789']])
    aliases = [a for a in literals('desktop_aliases_test.cpp') if b'=' in a or a.startswith((b'program', b'arguments'))]
    write('alias_file', [b'\n'.join(aliases[i:i + 6]) + b'\0' + b'\n'.join(aliases[i + 3:i + 9])
                         for i in range(0, len(aliases), 3)] + aliases)


if __name__ == '__main__':
    sys.exit(main())
