"""Prints every field python3-feedparser reads from a feed file, one line
each, so that two files can be compared field by field."""
import sys

import feedparser


def flat(prefix, value, out):
    if isinstance(value, dict):
        for key in sorted(value):
            flat(prefix + "." + key, value[key], out)
    elif isinstance(value, (list, tuple)) and not hasattr(value, "tm_year"):
        for i, v in enumerate(value):
            flat("%s[%d]" % (prefix, i), v, out)
    else:
        out.append("%s=%r" % (prefix, value))


d = feedparser.parse(sys.argv[1])
out = []
flat("bozo", d.bozo, out)
flat("feed", dict(d.feed), out)
for i, e in enumerate(d.entries):
    flat("entry[%d]" % i, dict(e), out)
sys.stdout.write("\n".join(out) + "\n")
