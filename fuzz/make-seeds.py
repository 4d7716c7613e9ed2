#!/usr/bin/env python3
"""Writes the state fuzzers' seed corpora: real states saved by morvex-render,
and hand-made damaged variants of them (fuzz/corpus/state/); and the same kinds
of damage on a small state of a few parameters (fuzz/corpus/reader/, beside
it), for the reader's fuzzer, which runs on short inputs.

    fuzz/make-seeds.py build-tests/bin/morvex-render fuzz/corpus/state

The seeds are committed; run this again only when the saved format changes
(and keep the old seeds: they are states users have)."""

import re
import struct
import subprocess
import sys
import tempfile
from pathlib import Path

render, out = sys.argv[1], Path(sys.argv[2])
out.mkdir(parents=True, exist_ok=True)
fixture = Path(__file__).resolve().parent.parent / "tests" / "fixtures" / "session-format2.state"


def saved(*options):
    with tempfile.TemporaryDirectory() as tmp:
        path = Path(tmp) / "s.state"
        subprocess.run([render, *options, "--save-state", str(path)], check=True, capture_output=True)
        return path.read_bytes()


def xml_of(block):
    (length,) = struct.unpack_from("<I", block, 4)
    return block[8:8 + length].rstrip(b"\0").decode()


def wrap(text, length=None):
    data = text.encode()
    n = len(data) + 1 if length is None else length
    return b"VC2!" + struct.pack("<I", n & 0xFFFFFFFF) + data + b"\0"


def replace_ab(text, ab):
    return re.sub(r"<AB .*?</AB>", ab, text, flags=re.S)


def set_param(text, pid, value):
    return re.sub(r'(<PARAM id="%s" value=")[^"]*(")' % re.escape(pid), r"\g<1>%s\2" % value, text)


real = {
    "real-default": saved(),
    "real-cathedral-edited": saved("--preset", "Rotating Cathedral", "--set", "tap1Gain=-20", "--set", "linkAll=on"),
    "real-particle-halo": saved("--preset", "2", "--set", "particleAzimuth=90"),
    "real-slap-wall": saved("--preset", "9", "--set", "bypass=on"),
    "real-fixture-both-slots": fixture.read_bytes(),
}
for name, block in real.items():
    (out / (name + ".state")).write_bytes(block)

good = real["real-default"]
text = xml_of(real["real-fixture-both-slots"])
slot_pairs = 'dryWet="0.25" roomSize="0.5"'

damaged = {
    "empty": b"",
    "header-only": good[:8],
    "truncated-100": good[:100],
    "truncated-half": good[: len(good) // 2],
    "wrong-magic": b"VC3!" + good[4:],
    "negative-length": wrap(xml_of(good), 0xFFFFFFF0),
    "zero-length": wrap(xml_of(good), 0),
    "oversized-length": wrap(xml_of(good), 0x7FFFFFFF),
    "lower-case-root": wrap(text.replace("<PARAMETERS", "<parameters").replace("</PARAMETERS>", "</parameters>")),
    "wrong-root": wrap(text.replace("<PARAMETERS", "<PARAMS").replace("</PARAMETERS>", "</PARAMS>")),
    "not-xml": wrap("hello, this is not a document"),
    "slot-index-7-and-minus-1": wrap(replace_ab(text, '<AB active="1"><SLOT index="7" valid="1" %s/><SLOT index="-1" valid="1" kill="1.0"/></AB>' % slot_pairs)),
    "duplicate-slots": wrap(replace_ab(text, '<AB active="0"><SLOT index="1" valid="1" dryWet="0.1"/><SLOT index="1" valid="0" dryWet="0.9"/><SLOT index="0" valid="1"/></AB>')),
    "slot-values-damaged": wrap(replace_ab(text, '<AB active="1"><SLOT index="0" valid="1" dryWet="nan" roomSize="inf"/><SLOT index="1" valid="1" lowCut="2.5" highCut="-1" swing="abc" bpm="1e999" base64:kill="AAAA"/></AB>')),
    "slot-unknown-ids": wrap(replace_ab(text, '<AB active="0"><SLOT index="0" valid="1" noSuchId="0.5" index2="0.1"/><OTHER index="1" valid="true"/></AB>')),
    "huge-integers": wrap(replace_ab(text, '<AB active="-2147483648"><SLOT index="99999999999999999999" valid="2147483648"/></AB>').replace('stateFormat="2"', 'stateFormat="-9223372036854775808"')),
    "no-ab": wrap(replace_ab(text, "")),
    "two-ab": wrap(text.replace("</PARAMETERS>", '<AB active="0"><SLOT index="0" valid="1" dryWet="0.5"/></AB></PARAMETERS>')),
}

values = text
for pid, v in [("dryWet", "nan"), ("ch1Gain", "-inf"), ("tap1Gain", "inf"), ("roomSize", "abc"), ("bpm", "1e999"), ("swing", ""), ("particleGain", "12abc")]:
    values = set_param(values, pid, v)
damaged["param-values-damaged"] = wrap(values)
damaged["param-duplicates-and-junk"] = wrap(text.replace("</PARAMETERS>", '<PARAM id="dryWet" value="5"/><PARAM id="nope" value="1"/><PARAM value="3"/><PARAM id="dryWet"/><junk a="b"><PARAM id="kill" value="1"/></junk></PARAMETERS>'))

old = set_param(set_param(set_param(set_param(xml_of(good), "ch4Time", "375.0"), "ch4Gain", "-3.0"), "ch4Feedback", "35.0"), "lfeBypass", "1.0")
old_no_format = re.sub(r' stateFormat="2"', "", old)
damaged["old-format-no-attribute"] = wrap(re.sub(r"<AB .*?</AB>", "", old_no_format, flags=re.S))
damaged["old-format-1"] = wrap(old.replace('stateFormat="2"', 'stateFormat="1"'))

# Documents no state resembles, at the size the end-to-end fuzzer takes
# (64 KB): nesting far deeper than a state's three levels (the framework's
# reader recursed until the stack overflowed), a root with thousands of
# different attribute names (the reader took time with the square of their
# number: seconds each), and a "PARAMETERS" of another plug-in.
param = '<PARAM id="dryWet" value="10"/>'
damaged["deep-nesting"] = wrap("<PARAMETERS>" + param + "<a>" * 20000 + "</PARAMETERS>")
damaged["many-names"] = wrap("<PARAMETERS" + "".join(' a%d=""' % i for i in range(7000)) + ">" + param + "</PARAMETERS>")
damaged["many-attributes"] = wrap("<PARAMETERS" + "".join(' a%d=""' % i for i in range(3000)) + ">" + param + "</PARAMETERS>")
damaged["many-repeated-attributes"] = wrap("<PARAMETERS" + ' uiExpanded="1"' * 4000 + ">" + param + "</PARAMETERS>")
damaged["another-plugin"] = wrap('<PARAMETERS><PARAM id="gain" value="0.5"/><PARAM id="mix" value="1"/></PARAMETERS>')

for name, block in damaged.items():
    (out / (name + ".state")).write_bytes(block)

print("wrote %d seeds to %s" % (len(real) + len(damaged), out))

small_ab = '<AB active="1"><SLOT index="0" valid="1" dryWet="0.25" mode="0.5"/><SLOT index="1" valid="1" roomSize="0.5"/></AB>'
small = ('<?xml version="1.0" encoding="UTF-8"?>\n<PARAMETERS uiExpanded="1" stateFormat="2">'
         '<PARAM id="dryWet" value="50.0"/><PARAM id="mode" value="1.0"/><PARAM id="ch1Time" value="250.0"/>'
         '<PARAM id="lfeBypass" value="1.0"/>' + small_ab + '</PARAMETERS>')
small_old = small.replace(' stateFormat="2"', "").replace('<PARAM id="ch1Time" value="250.0"/>',
    '<PARAM id="ch4Time" value="375.0"/><PARAM id="ch4Gain" value="-3.0"/><PARAM id="ch4Feedback" value="35.0"/>')
reader = {
    "small": wrap(small),
    "small-truncated": wrap(small)[:60],
    "small-lower-case-root": wrap(small.replace("<PARAMETERS", "<parameters").replace("</PARAMETERS>", "</parameters>")),
    "small-slots-damaged": wrap(replace_ab(small, '<AB active="-7"><SLOT index="7" valid="yes" dryWet="nan" roomSize="inf"/><SLOT index="-1" valid="1" lowCut="2.5" base64:kill="AAAA" kill="0.5"/><OTHER index="1"/></AB>')),
    "small-no-ab": wrap(replace_ab(small, "")),
    "small-values-damaged": wrap(small.replace('value="50.0"', 'value="nan"').replace('value="1.0"/><PARAM id="ch1Time"', 'value="1e999"/><PARAM id="ch1Time"').replace('"250.0"', '" 12abc"')),
    "small-duplicates": wrap(small.replace("</PARAMETERS>", '<PARAM id="dryWet" value="5"/><junk id="mode" value="2"/><PARAM id="dryWet"/><PARAM value="3"/></PARAMETERS>')),
    "small-old-format": wrap(small_old),
    "small-text-and-instruction": wrap(small.replace("<AB ", "text<?pi x?><AB ")),
    "small-four-levels": wrap(small.replace("</AB>", "</AB><a><b><c/></b></a>")),
    "small-deep-nesting": wrap(small.replace("</PARAMETERS>", "<a>" * 1000 + "</PARAMETERS>")),
    "small-comment": wrap(small.replace("<AB ", "<!-- </AB> --><AB ")),
    "small-another-plugin": wrap('<PARAMETERS uiExpanded="1"><PARAM id="gain" value="0.5"/><AB active="1"><SLOT index="1" valid="1" dryWet="0.5"/></AB></PARAMETERS>'),
    "small-many-names": wrap(small.replace("<PARAMETERS ", "<PARAMETERS " + "".join('a%d="" ' % i for i in range(400)))),
    # Each reaching one check alone: a reference to U+0000 in a sound element,
    # a name that starts like a predefined entity.
    "small-reference-to-nul": wrap(small.replace('value="50.0"', 'value="50.0&#x0;"')),
    "small-entity-like-amp": wrap(small.replace('value="50.0"', 'value="50.0" note="&ampx;"')),
    # The framework's reader skips an instruction before a value as it skips
    # spaces (the fuzzer found the first pass did not; the second instruction
    # makes that reader loop for ever).
    "small-instruction-before-a-value": wrap(small.replace('<PARAMETERS ', '<PARAMETERS a=<?pi?>"1" ').replace("<AB ", "<?pi?>text<AB ")),
}
# Found by the fuzzers, made small by hand.
found = {
    "overlong-utf8": b'<PARAMETERS><\xc1\xb2 d=</',
    "huge-exponent-other-element": b'<PARAMETERS><other id="dryWet" value="1E9999999999"/></PARAMETERS>',
    "unfinished-character-reference": b'<PARAMETERS><PARAM id="dryWet" value="10"/>&#x4',
    "reference-to-nul": b'<PARAMETERS>&<S>&#x0;',
    "unknown-entity": b'<PARAMETERS>&<S>&#x5;',
    "ampersand-before-non-ascii": b'<PARAMETERS a="&\xc9\xac;"/>',
    "binary-values": b'<PARAMETERS base64:uiExpanded="-1.AA"><PARAM id="dryWet" base64:value="-3.AAAA"/>'
                     b'<PARAM id="kill" value="1" base64:="4.AAAA"/><AB><SLOT index="0" base64:mode="1000000000.A"/></AB></PARAMETERS>',
}
for name, text in found.items():
    reader[name] = b"VC2!" + struct.pack("<I", len(text) + 1) + text + b"\0"
# As the fuzzer made them small (their length fields are damaged too).
reader["repeated-attribute"] = b'VC2!l=> <PARAMETERS><a id="tap4On"value=""value="0"></'
reader["parameter-named-twice"] = b'VC2!C&\x00\x00<PARAMETERS><M id="tempoSync"/><A id="tempoSync"a=</'
for name in ("repeated-attribute", "parameter-named-twice"):
    (out / (name + ".state")).write_bytes(reader[name])
reader_out = out.parent / "reader"
reader_out.mkdir(parents=True, exist_ok=True)
for name, block in reader.items():
    (reader_out / (name + ".state")).write_bytes(block)
print("wrote %d seeds to %s" % (len(reader), reader_out))
