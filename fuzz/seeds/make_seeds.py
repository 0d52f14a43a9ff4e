#!/usr/bin/python3
# Writes the seeds of the fuzz targets into this folder, one folder per target: the texts, files
# and names the tests use, and Max messages and state dictionaries in the input form of
# MaxAtomsInput.h (a text is a count byte and one index per piece of its list; an atom a type byte
# and its value). Run it again after a change to that list.
import os
import re
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
source = open(os.path.join(HERE, '..', 'MaxAtomsInput.h')).read()
start = source.index('pieces[] = {') + len('pieces[] = {')
pieces = [eval('b' + t) for t in re.findall(r'"(?:[^"\\]|\\.)*"', source[start:source.index('};', start)])]


def text(*parts):
    return bytes([len(parts)]) + bytes(pieces.index(p) for p in parts)


def w(folder, name, data):
    os.makedirs(os.path.join(HERE, folder), exist_ok=True)
    with open(os.path.join(HERE, folder, name), 'wb') as f:
        f.write(data)


LONG, FLOAT, SYM, OBJ, SEMI, COMMA, DOLLAR, DOLLSYM, NOTHING = range(9)


def along(v):
    return bytes([LONG]) + struct.pack('>q', v)


def afloat(v):
    return bytes([FLOAT]) + struct.pack('>d', v)


def asym(*parts):
    return bytes([SYM]) + text(*parts)


w('max_atoms','start', text(b'/', b'a'))
w('max_atoms','order', text(b'/sweep', b'/order') + along(10))
w('max_atoms','mixed', text(b'/snapshot', b'/1') + along(-1) + afloat(1.5) + asym(b'a', b' ', b'B') + bytes([SEMI]) + struct.pack('>q', 0))
w('max_atoms','pattern', text(b'/[a-c]', b'/{x,y}') + bytes([DOLLSYM]) + text(b'$1'))
w('max_pattr_dict','state', text(b'/sweep', b'/order') + b'\x00' + along(10)
  + text(b'/dsp', b'/1') + bytes([2*2+1]) + afloat(0.5) + asym(b'a')
  + text(b'/preset', b'/load') + b'\x01')
w('max_pattr_dict','replaced', text(b'/', b'a') + b'\x00' + along(1) + text(b'/1') + b'\x00' + afloat(2)
  + text(b'/', b'a') + bytes([3*2+1]) + along(1) + along(2) + along(3))
w('max_pattr_dict','nokey', text(b'a') + b'\x00' + along(1))
lines = [b"/source/1/xyz 1 2.5 true hello", b"/gain 1 TRUE False", b"/name 'my song'", b"/name \"it's\"",
         b"/name 'a' 'b'", b"  /a   1  ", b"/a \"\"", b"/a 1.5 -.5 1e-3", b"/a 2.0 1e2 0x10",
         b"/a 2147483648 3000000000 -3000000000", b"/a 9007199254740993 1e10", b"/a inf nan", b"/a 1; x,y",
         b"/a\t1", b"/[a-c]/{x,y} 1", b"/a* 1e500 -1e39 1e-500"]
for i, l in enumerate(lines):
    w('osc_text', f'line-{i}', l)
w('osc_text', 'lines', b"/a 1;\n\n  \n/a 1,\n/a 1;;\n;")
header = b'# File "/tmp/forms/x.txt"\n# Exported by Someone (someone@host)\n# 2026-12-14 20:00:00\n'
w('osc_text_file', 'exported', header + b'/a 1;\n/b "two words";\n/c 2.5 true')
w('osc_text_file', 'indented', b"/a 1\n #/e 4\n")
w('osc_text_file', 'broken', b"/a 1\n/b\t2\n/c 3\n")
w('osc_text_file', 'crlf', b"\xef\xbb\xbf/a 1\r\n/b 'x y'\r\n/c 3\r")
w('osc_coll_file', 'exported', b'1, /a 1;\n2, /b "two words";\n3, /c 2.5 1;\n')
w('osc_coll_file', 'odd', b'no comma\n, /a 1\n7,/b 2,\r\n1, /c, 3;')
for i, t in enumerate([b"/post one, /dump/dsp/latency, /post two", b"/post one, /po#st two", b"/post ready",
                       b"/sweep/order 10", b", ,/a 1,", b"/name 'a, b'"]):
    w('max_initwith', f'initwith-{i}', t)
for i, t in enumerate([b"take.wav", b'"take.wav"', b"Data:/rec/a.wav", b"~/x.txt", b"/tmp/x.txt  ",
                       b"mypreset.txt", b"a:b.txt", b"Macintosh HD:/Users/me/a.txt", b"'.'", b"\"", b"../x"]):
    w('max_file_name', f'name-{i}', t)
