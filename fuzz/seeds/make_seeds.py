#!/usr/bin/python3
# Writes the seeds of the fuzz targets into this folder, one folder per target: the texts, files
# and names the tests use, Max messages and state dictionaries in the input form of
# MaxAtomsInput.h (a text is a count byte and one index per piece of its list; an atom a type byte
# and its value), and the object's snapshots as its users set them up (an export, its coll form,
# an "initwith" text, FullPackets beside the packet seeds of OscPacketSeeds.h). Run it again
# after a change to that list.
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

# The snapshots of the object: an export as it writes it, loaded back, recalled, interpolated,
# edited (every message of every snapshot at once) and deleted.
snapshot_lines = [b'/snapshot/number 2', b'/snapshot/indices 1 2', b'/snapshot/1/name "untitled 1"',
                  b'/snapshot/1/message/number 2', b'/snapshot/1/message/1/dsp/mute 1',
                  b'/snapshot/1/message/2/sweep/order 12', b'/snapshot/2/name "second"',
                  b'/snapshot/2/message/number 3', b'/snapshot/2/message/1/sweep/order 16',
                  b'/snapshot/2/message/2/dsp/mute 0', b'/snapshot/2/message/3/dsp/automute/attack 20']
w('osc_text_file', 'snapshots', header + b'\n'.join(snapshot_lines) + b'\n')
w('osc_coll_file', 'snapshots', b''.join(b'%d, %s;\n' % (i + 1, l) for i, l in enumerate(snapshot_lines)))
edit_lines = [b'/snapshot/number 2', b'/snapshot/*/message/number 2', b'/snapshot/*/message/*/dsp/automute/attack 10',
              b'/snapshot/2/delete', b'/snapshot/1/recall']
w('osc_text_file', 'edit', b'\n'.join(edit_lines) + b'\n')
w('max_initwith', 'initwith-6', b', '.join(snapshot_lines[:6] + [b'/snapshot/2/store', b'/snapshot/interpolate 1 2 50']))


def osc_string(text):
    return text + b'\0' * (4 - len(text) % 4)


def osc_message(address, *arguments):
    tags = b','
    data = b''
    for a in arguments:
        if isinstance(a, int):
            tags += b'i'
            data += struct.pack('>i', a)
        elif isinstance(a, float):
            tags += b'f'
            data += struct.pack('>f', a)
        else:
            tags += b's'
            data += osc_string(a)
    return osc_string(address) + osc_string(tags) + data


def osc_bundle(*messages):
    return b'#bundle\0' + struct.pack('>Q', 1) + b''.join(struct.pack('>i', len(m)) + m for m in messages)


set_up = [osc_message(b'/snapshot/number', 2), osc_message(b'/snapshot/1/message/number', 2),
          osc_message(b'/snapshot/1/message/1/dsp/mute', 1), osc_message(b'/snapshot/1/message/2/sweep/order', 12),
          osc_message(b'/snapshot/2/store'), osc_message(b'/snapshot/2/name', b'second')]
w('max_fullpacket', 'recall', osc_bundle(*set_up, osc_message(b'/snapshot/*/recall'), osc_message(b'/post/snapshots')))
w('max_fullpacket', 'interpolate', osc_bundle(*set_up, osc_message(b'/snapshot/interpolate', 1, 2, 50)))
w('max_fullpacket', 'edit', osc_bundle(osc_message(b'/snapshot/number', 2), osc_message(b'/snapshot/*/message/number', 2),
                                       osc_message(b'/snapshot/*/message/*/dsp/automute/attack', 10),
                                       osc_message(b'/snapshot/2/delete'), osc_message(b'/snapshot/1/recall')))

# Sequences of packets (fuzz/MaxFullPacketFuzzer.cpp), the snapshots each leaves held for the next:
# the edits above one packet at a time; the same under "/set"; and a small state of 500,000
# places that once bought each later message its bytes' worth.
THEN = b'#then\0\0\0'
w('max_fullpacket', 'sequence', THEN.join([
    osc_bundle(osc_message(b'/snapshot/number', 2), osc_message(b'/snapshot/*/message/number', 2)),
    osc_bundle(osc_message(b'/snapshot/*/message/*/dsp/automute/attack', 10)),
    osc_bundle(osc_message(b'/snapshot/2/delete'), osc_message(b'/snapshot/1/recall'))]))
w('max_fullpacket', 'set', THEN.join([
    osc_bundle(osc_message(b'/set/set/set/sweep/order', 12), osc_message(b'/set/snapshot/number', 1)),
    osc_bundle(osc_message(b'/set/set/snapshot/1/message/number', 2),
               osc_message(b'/set/snapshot/1/message/*/dsp/automute/attack', 10))]))
w('max_fullpacket', 'smallstate', THEN.join([
    osc_bundle(osc_message(b'/snapshot/number', 1), osc_message(b'/snapshot/1/message/number', 500000)),
    osc_bundle(osc_message(b'/snapshot/1/message/*/foo', *[1] * 8)),
    osc_bundle(osc_message(b'/snapshot/1/message/*/foo', *[1] * 23))]))

# The fuzzer's input that made the object's largest sweep and then changed its rate: "/sweep/order"
# past its largest value, then "/*/*" (its texts' bytes as the fuzzer wrote them: two pieces of
# 178, "/*") with one number, which reaches "/dsp/buffersize" and "/dsp/samplerate", then a key
# cut short by the input's end.
w('max_pattr_dict', 'order23-then-rate', text(b'/sweep', b'/order') + b'\x00' + along(0x1000b2b2b2)
  + bytes([0xb2, 0xb2, 0xb2]) + b'\xb2' + along(0x0a420102022c2d) + b'\x1d')

# Imports whose last row is refused, the snapshots then put back: the rows snapshot 3 holds are
# exported as a file, imported, recalled without an import, then the snapshots exported. (a) makes
# 700 places in each of two snapshots, then interpolates their 490,000 pairs; (b) has snapshot 4
# make 100,000 places and fill them beyond the budget, then recalls it.
base = [osc_message(b'/snapshot/number', 4), osc_message(b'/snapshot/1/message/number', 3),
        osc_message(b'/snapshot/1/message/*/foo', 7), osc_message(b'/snapshot/2/name', b'keep')]


def held_rows(*rows):
    """Snapshot 3's places holding the rows (address and arguments)."""
    held = [osc_message(b'/snapshot/3/message/number', len(rows))]
    for j, (address, *arguments) in enumerate(rows):
        held.append(osc_message(b'/snapshot/3/message/%d%s' % (j + 1, address), *arguments))
    return held


rows_a = held_rows((b'/snapshot/1/message/number', 700), (b'/snapshot/1/message/*/foo', 1),
                   (b'/snapshot/2/message/number', 700), (b'/snapshot/2/message/*/foo', 3),
                   (b'/snapshot/interpolate', 1, 2, 50))
rows_b = held_rows((b'/snapshot/4/message/number', 2), (b'/snapshot/4/message/1/snapshot/1/message/number', 100000),
                   (b'/snapshot/4/message/2/snapshot/1/message/*/foo', *([1] * 8)), (b'/snapshot/4/recall',))
for name, rows in (('import-refused-interpolation', rows_a), ('import-refused-fill', rows_b)):
    made = osc_bundle(*base, *rows, osc_message(b'/snapshot/3/export/content', name.encode() + b'.txt'))
    imported = osc_bundle(osc_message(b'/snapshot/import', name.encode() + b'.txt'))
    recalled = osc_bundle(osc_message(b'/snapshot/3/recall'))
    exported = osc_bundle(osc_message(b'/snapshot/export', b'after.txt'))
    w('max_fullpacket', name, THEN.join([made, imported, recalled, exported]))

# The largest sweep, then 144 alternating rates in one packet (4,072 bytes in all): no rate change
# makes the sweep.
w('max_fullpacket', 'order23-alternating-rates', THEN.join([
    osc_message(b'/sweep/order', 23),
    osc_bundle(*[osc_message(b'/dsp/samplerate', 96000.0 if i % 2 == 0 else 48000.0) for i in range(144)])]))
