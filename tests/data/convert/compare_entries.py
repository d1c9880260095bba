# Reads two feeds with feedparser and prints, as JSON, whether the second is
# well-formed and every difference between their entries in what a reader
# shows: title, link, id, date, summary and content, categories and
# enclosures.
import html
import json
import re
import sys
import time

import feedparser


def as_html(detail):
    if not detail:
        return ''
    value = detail.get('value', '')
    if detail.get('type') == 'text/plain':
        value = html.escape(value, quote=False)
    # Layout between tags and the spelling of empty elements are no difference.
    value = re.sub(r'\s+', ' ', value)
    value = re.sub(r'>\s+<', '><', value)
    return value.replace(' />', '>').replace('/>', '>').strip()


def plain(detail):
    if not detail:
        return ''
    value = detail.get('value', '')
    if detail.get('type') != 'text/plain':
        value = html.unescape(re.sub(r'<[^>]*>', '', value))
    return value.strip()


def entry_view(e):
    contents = e.get('content', [])
    summary = e.get('summary_detail') or (contents[0] if contents else None)
    # Content beside a summary is read from its own element.
    content = contents[0] if e.get('summary_detail') and contents else None
    stamp = e.get('published_parsed') or e.get('updated_parsed')
    return {
        'title': plain(e.get('title_detail')),
        'link': e.get('link', ''),
        'id': e.get('id', ''),
        'date': time.strftime('%Y-%m-%dT%H:%M:%SZ', stamp) if stamp else '',
        'summary': as_html(summary),
        'content': as_html(content),
        'categories': sorted((t.get('term') or '', t.get('scheme') or '')
                             for t in e.get('tags', [])),
        'enclosures': [(x.get('href', ''), x.get('type', ''), x.get('length') or '0')
                       for x in e.get('enclosures', [])],
    }


original = feedparser.parse(sys.argv[1])
converted = feedparser.parse(sys.argv[2])
differences = []
if len(original.entries) != len(converted.entries):
    differences.append('%d entries, %d items' % (len(original.entries), len(converted.entries)))
for index, (a, b) in enumerate(zip(original.entries, converted.entries)):
    va, vb = entry_view(a), entry_view(b)
    for key in va:
        if va[key] != vb[key]:
            differences.append('entry %d %s: %r != %r' % (index + 1, key, va[key], vb[key]))
print(json.dumps({
    'entries': len(original.entries),
    'version': converted.get('version', ''),
    'bozo': str(converted.get('bozo_exception', '')) if converted.bozo else '',
    'differences': differences,
}))
