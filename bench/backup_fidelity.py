#!/usr/bin/python3
"""Counts the converted backups that other readers read otherwise than the stored text.

Every calendar of the corpus, and the calendars of each generated shape (real producers'
calendars, Google, Outlook, Apple and Thunderbird, with one odd feature each, and without
any), is backed up through Torvik::backupCalendarText by bench/backup_fidelity.cpp, built
against each tree given, one process per calendar (so that no zone of another calendar is
added). A backup is converted when the text was read whole; otherwise the backup job keeps
the stored text, which every reader reads as stored.

"Reads otherwise": a peer (libical 3.0 through python3-gi, Python's icalendar) is given the
stored text and the converted backup, and what it reads from each is compared: every
component with its properties and nested components, as unordered collections (the backup
orders both its own way). A property is its name in upper case, its parameters as the peer
holds them in any order (a VALUE parameter naming one of the standard types is left out:
the value's own text shows the type) and its value as the peer writes it again (libical:
the line of its own output; icalendar: to_ical of the value it made, a recurrence rule
without the INTERVAL=1 and WKST=MO that it means anyway). The calendar's PRODID, VERSION
and CALSCALE and the private properties that the backup removes are left out. A text a peer
cannot read at all is left out for that calendar and counted apart, as is one that crashes
on either text. libical's X-LIC-ERROR lines, its notes on what it could not read, are left
out.

Usage:
  bench/backup_fidelity.py [--corpus DIR] [--work DIR] [--show] NAME=SOURCE:BUILD [NAME=SOURCE:BUILD ...]
For example, the unchanged tree beside this one:
  bench/backup_fidelity.py before=/work/base:/work/base/build after=.:build
It prints, per set and tree, the calendars, the converted backups and the converted backups
that each peer reads otherwise; then, for the corpus, how many backup files (the converted
text, or the stored one) differ between the first tree and each later one, and whether each
peer reads every changed file as the stored text.
"""
import argparse
import json
import os
import subprocess
import sys

SKIPPED_AT_TOP = {'PRODID', 'VERSION', 'CALSCALE',
                  'X-VEZIDIZE-PRIVATE-METHOD', 'X-VEZIDIZE-PRIVATE-RURL', 'X-VEZIDIZE-PRIVATE-ETAG',
                  'X-VEZIDIZE-SPEAK-TEXT', 'X-VEZIDIZE-LAST-TRIGGER', 'X-VEZIDIZE-ALARM-STATUS', 'PENDING',
                  'COMPLETED', 'DISABLED', 'X-VEZIDIZE-IDENTITY', 'X-VEZIDIZE-NEEDS-ITIP'}
STANDARD_TYPES = {'BINARY', 'BOOLEAN', 'CAL-ADDRESS', 'DATE', 'DATE-TIME', 'DURATION', 'FLOAT', 'INTEGER',
                  'PERIOD', 'RECUR', 'TEXT', 'TIME', 'URI', 'UTC-OFFSET'}

# ---- the calendars of each generated shape ------------------------------------------------

ZONES = {
    'Europe/Berlin': ['TZID:Europe/Berlin', 'X-LIC-LOCATION:Europe/Berlin', 'BEGIN:DAYLIGHT',
                      'TZOFFSETFROM:+0100', 'TZOFFSETTO:+0200', 'TZNAME:CEST', 'DTSTART:19700329T020000',
                      'RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU', 'END:DAYLIGHT', 'BEGIN:STANDARD',
                      'TZOFFSETFROM:+0200', 'TZOFFSETTO:+0100', 'TZNAME:CET', 'DTSTART:19701025T030000',
                      'RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU', 'END:STANDARD'],
    'W. Europe Standard Time': ['TZID:W. Europe Standard Time', 'BEGIN:STANDARD', 'DTSTART:16010101T030000',
                                'TZOFFSETFROM:+0200', 'TZOFFSETTO:+0100',
                                'RRULE:FREQ=YEARLY;INTERVAL=1;BYDAY=-1SU;BYMONTH=10', 'END:STANDARD',
                                'BEGIN:DAYLIGHT', 'DTSTART:16010101T020000', 'TZOFFSETFROM:+0100',
                                'TZOFFSETTO:+0200', 'RRULE:FREQ=YEARLY;INTERVAL=1;BYDAY=-1SU;BYMONTH=3',
                                'END:DAYLIGHT'],
    'America/New_York': ['TZID:America/New_York', 'BEGIN:DAYLIGHT', 'TZOFFSETFROM:-0500', 'RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=2SU',
                         'DTSTART:20070311T020000', 'TZNAME:EDT', 'TZOFFSETTO:-0400', 'END:DAYLIGHT',
                         'BEGIN:STANDARD', 'TZOFFSETFROM:-0400', 'RRULE:FREQ=YEARLY;BYMONTH=11;BYDAY=1SU',
                         'DTSTART:20071104T020000', 'TZNAME:EST', 'TZOFFSETTO:-0500', 'END:STANDARD'],
    'Europe/London': ['TZID:Europe/London', 'X-TZINFO:Europe/London[2024a]', 'BEGIN:DAYLIGHT',
                      'TZOFFSETTO:+0100', 'TZOFFSETFROM:+0000', 'TZNAME:BST', 'DTSTART:19810329T010000',
                      'RRULE:FREQ=YEARLY;BYDAY=-1SU;BYMONTH=3', 'END:DAYLIGHT', 'BEGIN:STANDARD',
                      'TZOFFSETTO:+0000', 'TZOFFSETFROM:+0100', 'TZNAME:GMT', 'DTSTART:19961027T020000',
                      'RRULE:FREQ=YEARLY;BYDAY=-1SU;BYMONTH=10', 'END:STANDARD'],
}

PRODUCERS = {
    'google': dict(eol='\r\n', zone='Europe/Berlin',
                   head=['PRODID:-//Google Inc//Google Calendar 70.9054//EN', 'VERSION:2.0', 'CALSCALE:GREGORIAN',
                         'METHOD:PUBLISH', 'X-WR-CALNAME:Work', 'X-WR-TIMEZONE:Europe/Berlin'],
                   extra=['CREATED:20240101T100000Z', 'LAST-MODIFIED:20240102T100000Z', 'SEQUENCE:0',
                          'STATUS:CONFIRMED', 'TRANSP:OPAQUE'],
                   alarm=['BEGIN:VALARM', 'ACTION:DISPLAY', 'DESCRIPTION:This is an event reminder',
                          'TRIGGER:-P0DT0H10M0S', 'END:VALARM'], uid='{n}abcdef@google.com'),
    'outlook': dict(eol='\r\n', zone='W. Europe Standard Time',
                    head=['METHOD:PUBLISH', 'PRODID:Microsoft Exchange Server 2010', 'VERSION:2.0',
                          'X-WR-CALNAME:Calendar'],
                    extra=['ORGANIZER;CN="Doe, John":mailto:john.doe@example.com',
                           'ATTENDEE;ROLE=REQ-PARTICIPANT;PARTSTAT=NEEDS-ACTION;RSVP=TRUE;CN=Jane Roe:mailto:jane@example.com',
                           'CLASS:PUBLIC', 'PRIORITY:5', 'TRANSP:OPAQUE', 'STATUS:CONFIRMED', 'SEQUENCE:0',
                           'X-MICROSOFT-CDO-APPT-SEQUENCE:0', 'X-MICROSOFT-CDO-BUSYSTATUS:BUSY',
                           'X-MICROSOFT-CDO-INTENDEDSTATUS:BUSY', 'X-MICROSOFT-CDO-IMPORTANCE:1'],
                    alarm=['BEGIN:VALARM', 'DESCRIPTION:REMINDER', 'TRIGGER;RELATED=START:-PT15M',
                           'ACTION:DISPLAY', 'END:VALARM'],
                    uid='040000008200E00074C5B7101A82E0080000000{n}0A1B2C3D4E5F60000000000000000100000001'),
    'apple': dict(eol='\n', zone='America/New_York',
                  head=['VERSION:2.0', 'PRODID:-//Apple Inc.//macOS 13.4//EN', 'CALSCALE:GREGORIAN'],
                  extra=['CREATED:20240101T100000Z', 'DTSTAMP:20240102T100000Z', 'SEQUENCE:1',
                         'X-APPLE-TRAVEL-ADVISORY-BEHAVIOR:AUTOMATIC', 'TRANSP:OPAQUE'],
                  alarm=['BEGIN:VALARM', 'X-WR-ALARMUID:7A1B{n}C2D-0000-4000-8000-000000000000',
                         'UID:7A1B{n}C2D-0000-4000-8000-000000000000', 'TRIGGER:-PT15M', 'ACTION:DISPLAY',
                         'DESCRIPTION:Reminder', 'END:VALARM'], uid='5F0D{n}B1E-1C2D-4E5F-8A9B-0C1D2E3F4A5B'),
    'thunderbird': dict(eol='\n', zone='Europe/London',
                        head=['PRODID:-//Mozilla.org/NONSGML Mozilla Calendar V1.1//EN', 'VERSION:2.0'],
                        extra=['CREATED:20240101T100000Z', 'LAST-MODIFIED:20240102T100000Z',
                               'X-MOZ-GENERATION:2', 'SEQUENCE:0'],
                        alarm=['BEGIN:VALARM', 'ACTION:DISPLAY', 'TRIGGER;VALUE=DURATION:-PT15M',
                               'DESCRIPTION:Default Mozilla Description', 'END:VALARM'],
                        uid='c0ffee{n}-1234-4abc-9def-0123456789ab'),
}


def event(p, n, day, summary, lines=(), kind='VEVENT', alarm=True, zoned=True):
    zone = p['zone']
    start = ('DTSTART;TZID=%s:202403%02dT100000' % (zone, day)) if zoned else 'DTSTART:202403%02dT090000Z' % day
    body = ['BEGIN:' + kind, 'UID:' + p['uid'].format(n=n), 'DTSTAMP:20240301T120000Z', start]
    if kind == 'VEVENT':
        body.append(start.replace('DTSTART', 'DTEND').replace('T100000', 'T110000').replace('T090000', 'T100000'))
    body += ['SUMMARY:' + summary] + p['extra'] + list(lines)
    if alarm and kind in ('VEVENT', 'VTODO'):
        body += [line.format(n=n) for line in p['alarm']]
    return body + ['END:' + kind]


def zone(name, lines=None):
    return ['BEGIN:VTIMEZONE'] + (lines if lines is not None else ZONES[name]) + ['END:VTIMEZONE']


def calendar(p, components, zones=None):
    lines = ['BEGIN:VCALENDAR'] + p['head']
    for z in (zones if zones is not None else [zone(p['zone'])]):
        lines += z
    for c in components:
        lines += c
    lines.append('END:VCALENDAR')
    return lines


def ordinary(p):
    return [event(p, 1, 4, 'Team meeting'), event(p, 2, 5, 'Lunch with Anna', alarm=False),
            event(p, 3, 6, 'Prepare figures', kind='VTODO')]


def instances(p, order):
    master = event(p, 7, 4, 'Weekly review', ['RRULE:FREQ=WEEKLY;BYDAY=MO;COUNT=10'])
    first = event(p, 7, 11, 'Weekly review (moved)', ['RECURRENCE-ID;TZID=%s:20240311T100000' % p['zone']])
    second = event(p, 7, 18, 'Weekly review (later)', ['RECURRENCE-ID;TZID=%s:20240318T100000' % p['zone']])
    return [[first, second, master], [first, master, second], [master, second, first]][order]


def shape(name, p, k):
    """The k-th calendar (k = 0, 1, 2) of a shape for producer p, as lines (no line ends)."""
    base = ordinary(p)
    z = p['zone']
    if name == 'plain':
        return calendar(p, base + ([] if k == 0 else instances(p, k)))
    if name == 'instance-order':
        return calendar(p, base + instances(p, k))
    if name == 'duplicate-uid':
        seq = ['SEQUENCE:0', 'SEQUENCE:1', ''][k]
        twin = event(p, 1, 7, 'Team meeting (copy)', [seq] if seq else [])
        twin = [l for l in twin if not (l.startswith('SEQUENCE:') and seq and l != seq)]
        return calendar(p, base + [twin])
    if name == 'instance-collision':
        master = event(p, 7, 4, 'Weekly review', ['RRULE:FREQ=WEEKLY;BYDAY=MO;COUNT=10'])
        if k == 0:
            other = event(p, 7, 11, 'Moved', ['recurrence-id;TZID=%s:20240311T100000' % z])
            return calendar(p, base + [other, master])
        if k == 1:
            a = event(p, 7, 11, 'Moved here', ['RECURRENCE-ID;TZID=%s:20240311T100000' % z])
            b = event(p, 7, 12, 'Moved there', ['RECURRENCE-ID;TZID=Asia/Tokyo:20240311T100000'])
            return calendar(p, base + [master, a, b])
        a = event(p, 7, 11, 'Moved once', ['RECURRENCE-ID;TZID=%s:20240311T100000' % z])
        b = event(p, 7, 12, 'Moved twice', ['RECURRENCE-ID;TZID=%s:20240311T100000' % z])
        return calendar(p, base + [a, master, b])
    if name == 'alarm-in-journal':
        journal = ['BEGIN:VJOURNAL', 'UID:journal-%d@example.com' % k, 'DTSTAMP:20240301T120000Z',
                   'DTSTART;VALUE=DATE:20240304', 'SUMMARY:Notes'] + [l.format(n=k) for l in p['alarm']] + ['END:VJOURNAL']
        return calendar(p, base + [journal])
    if name == 'misplaced-component':
        element = ['BEGIN:STANDARD', 'DTSTART:19701025T030000', 'TZOFFSETFROM:+0200', 'TZOFFSETTO:+0100', 'END:STANDARD']
        if k == 0:
            return calendar(p, [event(p, 1, 4, 'Team meeting', element)] + base[1:])
        if k == 1:
            daylight = [l.replace('STANDARD', 'DAYLIGHT') for l in element]
            return calendar(p, base[:2] + [event(p, 3, 6, 'Prepare figures', daylight, kind='VTODO')])
        return calendar(p, base, [zone(z, ZONES[z] + [l.format(n=k) for l in p['alarm']])])
    if name == 'zone-without-tzid':
        lines = ZONES[z][1:] if k == 0 else [('tzid:' if k == 1 else 'Tzid:') + z] + ZONES[z][1:]
        return calendar(p, base, [zone(z, lines)])
    if name == 'zone-repeated-tzid':
        other = [l.replace('T030000', 'T040000').replace('T020000', 'T010000') for l in ZONES[z]]
        return calendar(p, base, [zone(z), zone(z, other)] + ([zone(z)] if k == 2 else []))
    if name == 'control-line-start':
        cal = calendar(p, base)
        at = cal.index('SUMMARY:Team meeting')
        if k == 0:
            cal.insert(at + 1, '\fLOCATION:Room 4')
        elif k == 1:
            cal.insert(at + 1, '\v' + 'X-ROOM:Room 4')
        else:
            return cal + ['\rLF-CR']  # LF CR line ends: see lines_text
        return cal
    if name == 'lower-case-names':
        lines = [['rrule:FREQ=WEEKLY;COUNT=10'], ['categories:Work,Planning', 'exdate:20240311T090000Z,20240318T090000Z'],
                 ['X-GEO-LINK;value=URI:geo:37.3,-122.0']][k]
        return calendar(p, [event(p, 1, 4, 'Team meeting', lines)] + base[1:])
    if name == 'mixed-case-names':
        lines = [['Rrule:FREQ=DAILY;COUNT=3'], ['Categories:Work,Planning'], ['ExDate:20240311T090000Z,20240318T090000Z']][k]
        return calendar(p, [event(p, 1, 4, 'Team meeting', lines)] + base[1:])
    if name == 'escaped-commas':
        lines = [['CATEGORIES:Smith\\, John,Other'], ['RESOURCES:Room 1\\, Building A'],
                 ['CATEGORIES:A\\,B', 'RESOURCES:Projector,Room 1\\, Building A']][k]
        return calendar(p, [event(p, 1, 4, 'Team meeting', lines)] + base[1:])
    if name == 'parameter-blanks':
        lines = [['ATTENDEE;CN=  Jane Doe:mailto:jane@example.com'], ['ORGANIZER;CN= Boss:mailto:boss@example.com'],
                 ['ATTENDEE;CN=Jane;ROLE= CHAIR:mailto:jane@example.com']][k]
        return calendar(p, [event(p, 1, 4, 'Team meeting', lines)] + base[1:])
    if name == 'cr-cr-lf':
        return calendar(p, base) + ['CRCRLF%d' % k]
    raise ValueError(name)


SHAPES = ['plain', 'instance-order', 'duplicate-uid', 'instance-collision', 'alarm-in-journal', 'misplaced-component',
          'zone-without-tzid', 'zone-repeated-tzid', 'control-line-start', 'lower-case-names', 'mixed-case-names',
          'escaped-commas', 'parameter-blanks', 'cr-cr-lf']


def lines_text(lines, eol):
    marker = lines[-1]
    if marker == '\rLF-CR':  # every line ends with a line feed and a carriage return
        return ''.join(l + '\n\r' for l in lines[:-1])
    if marker.startswith('CRCRLF'):
        body = lines[:-1]
        if marker == 'CRCRLF0':
            return ''.join(l + '\r\r\n' for l in body)
        at = body.index('SUMMARY:Team meeting')
        return ''.join(l + ('\r\r\n' if i == at or (marker == 'CRCRLF2' and l.startswith('DTSTAMP')) else eol)
                       for i, l in enumerate(body))
    return ''.join(l + eol for l in lines)


def write_shapes(work):
    sets = {}
    for name in SHAPES:
        files = []
        folder = os.path.join(work, 'shapes', name)
        os.makedirs(folder, exist_ok=True)
        for producer, p in PRODUCERS.items():
            for k in range(3):
                path = os.path.join(folder, '%s-%d.ics' % (producer, k))
                with open(path, 'wb') as f:
                    f.write(lines_text(shape(name, p, k), p['eol']).encode('utf-8'))
                files.append(path)
        sets['shape ' + name] = files
    return sets

# ---- what each peer reads ----------------------------------------------------------------


def peer_readers():
    import icalendar
    import gi
    gi.require_version('ICalGLib', '3.0')
    from gi.repository import ICalGLib

    def pyvalue(v):
        if isinstance(v, icalendar.prop.vRecur):
            rule = {}
            for k, x in v.items():
                if (k == 'INTERVAL' and list(x) == [1]) or (k == 'WKST' and [str(y) for y in x] == ['MO']):
                    continue
                rule[k] = [str(y).lstrip('+') for y in x] if k == 'BYDAY' else x
            v = icalendar.prop.vRecur(rule)
        if isinstance(v, icalendar.prop.vDDDLists):
            return 'vDDDLists %r' % ([d.dt for d in v.dts],)
        if isinstance(v, icalendar.prop.vGeo):
            return 'vGeo %r %r' % (v.latitude, v.longitude)
        try:
            return v.to_ical().decode('utf-8', 'replace')
        except Exception:
            pass
        # Values that cannot write themselves (a UTC offset, in this version) read as what they hold.
        for held in ('td', 'dt'):
            if hasattr(v, held):
                return '%s %r' % (type(v).__name__, getattr(v, held))
        return '%s %s' % (type(v).__name__, v)

    def params_of(items):
        return tuple(sorted((k.upper(), str(p)) for k, p in items
                            if not (k.upper() == 'VALUE' and str(p).upper() in STANDARD_TYPES)))

    def pydump(comp, top):
        items = []
        for name, value in comp.items():
            if top and name.upper() in SKIPPED_AT_TOP:
                continue
            for v in (value if isinstance(value, list) else [value]):
                items.append(('P', name.upper(), params_of(getattr(v, 'params', {}).items()), pyvalue(v)))
        for e in getattr(comp, 'errors', []):
            items.append(('E', repr(e)))
        for sub in comp.subcomponents:
            items.append(('C', sub.name.strip().upper(), pydump(sub, False)))
        return tuple(sorted(items, key=repr))

    # icalendar turns each VTIMEZONE into a time zone as it reads it, and refuses a calendar
    # whose zone it cannot turn into one (every zone of libical's own form, with its UNTIL in
    # UTC). Such a zone is left unknown instead (its date-times read as local times, as
    # those of a zone defined after them are), the same way for both texts; the zone itself is
    # still compared property by property. Zones are forgotten before each text is read.
    from icalendar.timezone_cache import _timezone_cache
    to_tz = icalendar.cal.Timezone.to_tz

    def tolerant_to_tz(zone):
        try:
            return to_tz(zone)
        except Exception:
            return None
    icalendar.cal.Timezone.to_tz = tolerant_to_tz

    def icalendar_reads(data):
        _timezone_cache.clear()
        try:
            cals = icalendar.Calendar.from_ical(data, multiple=True)
        except Exception as e:
            return ('ERROR', type(e).__name__)
        return tuple(sorted((pydump(c, c.name.upper() == 'VCALENDAR') for c in cals), key=repr))

    def split_line(line):
        parts, cur, quoted, value = [], '', False, ''
        for i, ch in enumerate(line):
            if ch == '"':
                quoted = not quoted
            if not quoted and ch == ':':
                parts.append(cur)
                value = line[i + 1:]
                break
            if not quoted and ch == ';':
                parts.append(cur)
                cur = ''
                continue
            cur += ch
        else:
            parts.append(cur)
        params = []
        for p in parts[1:]:
            k, _, v = p.partition('=')
            if k.upper() == 'VALUE' and v.upper() in STANDARD_TYPES:
                continue
            params.append((k.upper(), v))
        return parts[0].upper(), tuple(sorted(params)), value

    def text_tree(text):
        lines = text.replace('\r\n', '\n').replace('\n ', '').replace('\n\t', '').split('\n')
        stack = [('', [])]
        for line in lines:
            if not line:
                continue
            upper = line.upper()
            if upper.startswith('BEGIN:'):
                stack.append((upper[6:].strip(), []))
            elif upper.startswith('END:') and len(stack) > 1:
                name, items = stack.pop()
                stack[-1][1].append(('C', name, tuple(sorted(items, key=repr))))
            else:
                name, params, value = split_line(line)
                if stack[-1][0] == 'VCALENDAR' and name in SKIPPED_AT_TOP:
                    continue
                stack[-1][1].append(('P', name, params, value))
        return tuple(sorted(stack[0][1], key=repr))

    def libical_reads(data):
        component = ICalGLib.Component.new_from_string(data.decode('utf-8', 'replace'))
        if component is None:
            return ('ERROR', 'nothing read')
        # libical's notes on what it could not read are no data of the calendar.
        return text_tree('\n'.join(line for line in component.as_ical_string().replace('\r\n ', '').split('\r\n')
                                   if not line.upper().startswith('X-LIC-ERROR')))

    return [('libical', libical_reads), ('icalendar', icalendar_reads)]


def compare_in_child(readers, stored, backup):
    """{peer: True when it reads the backup as the stored text, 'unread' when it cannot read the
    stored text at all (nothing to compare), None when it crashed}; each peer
    reads in a child process of its own, since libical crashes on some texts."""
    result = {}
    for peer, reads in readers:
        r, w = os.pipe()
        pid = os.fork()
        if pid == 0:
            os.close(r)
            with open(stored, 'rb') as f:
                a = f.read()
            with open(backup, 'rb') as f:
                b = f.read()
            expected = reads(a)
            os.write(w, b'-' if expected[:1] == ('ERROR',) else b'1' if expected == reads(b) else b'0')
            os._exit(0)
        os.close(w)
        with os.fdopen(r, 'rb') as f:
            out = f.read()
        os.waitpid(pid, 0)
        result[peer] = {b'1': True, b'0': False, b'-': 'unread'}.get(out)
    return result


# ---- running the trees -------------------------------------------------------------------


def build_tool(name, source, build, work):
    here = os.path.dirname(os.path.abspath(__file__))
    tool = os.path.join(work, 'backup_fidelity_' + name)
    subprocess.run(['g++', '-O1', '-std=c++17', '-I' + os.path.join(source, 'torvik_srv', 'src'),
                    '-I' + os.path.join(source, 'CICalendar', 'include'), os.path.join(here, 'backup_fidelity.cpp'),
                    os.path.join(build, 'torvik_srv', 'libtorvik_srv_core.a'),
                    os.path.join(build, 'CICalendar', 'libCICalendar.a'), '-o', tool], check=True)
    return tool


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    parser.add_argument('--corpus', default=os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                         '..', '..', 'shared', 'corpus'))
    parser.add_argument('--work', default='/tmp/backup_fidelity')
    parser.add_argument('--show', action='store_true', help='also list the backups that a peer reads otherwise')
    parser.add_argument('trees', nargs='+', help='NAME=SOURCE:BUILD')
    args = parser.parse_args()
    os.makedirs(args.work, exist_ok=True)
    trees = []
    for spec in args.trees:
        name, _, rest = spec.partition('=')
        source, _, build = rest.partition(':')
        trees.append((name, build_tool(name, os.path.abspath(source), os.path.abspath(build), args.work)))

    corpus = sorted(os.path.join(d, f) for d, _, fs in os.walk(args.corpus) for f in fs
                    if not f.endswith(('.md', '.tsv')))
    sets = {'corpus': corpus}
    sets.update(write_shapes(args.work))
    readers = peer_readers()
    peers = [p for p, _ in readers]

    # outcome[tree][path] = (converted, backup file, {peer: reads same})
    outcome = {}
    for tree, tool in trees:
        outcome[tree] = {}
        for set_name, files in sets.items():
            folder = os.path.join(args.work, tree, set_name.replace(' ', '_'))
            os.makedirs(folder, exist_ok=True)
            for i, path in enumerate(files):
                out = os.path.join(folder, '%04d.ics' % i)
                rc = subprocess.run([tool, path, out]).returncode
                if rc not in (0, 2):
                    sys.exit('%s failed on %s' % (tool, path))
                same = compare_in_child(readers, path, out) if rc == 0 else {}
                outcome[tree][path] = (rc == 0, out, same)

    print('| set | calendars | tree | converted | ' + ' | '.join('%s reads otherwise' % p for p in peers) +
          ' | ' + ' | '.join('%s cannot read stored / crashed' % p for p in peers) + ' |')
    print('|---|---|---|---|' + '---|' * (2 * len(peers)))
    for set_name, files in sets.items():
        for tree, _ in trees:
            rows = [outcome[tree][f] for f in files]
            converted = [r for r in rows if r[0]]
            otherwise = [sum(1 for r in converted if r[2].get(p) is False) for p in peers]
            crashed = ['%d / %d' % (sum(1 for r in converted if r[2].get(p) == 'unread'),
                                    sum(1 for r in converted if r[2].get(p) is None)) for p in peers]
            print('| %s | %d | %s | %d | %s | %s |' % (set_name, len(files), tree, len(converted),
                                                       ' | '.join(map(str, otherwise)), ' | '.join(map(str, crashed))))

    if args.show:
        for tree, _ in trees:
            for set_name, files in sets.items():
                for f in files:
                    converted, out, same = outcome[tree][f]
                    for p in peers:
                        if converted and same.get(p) is False:
                            print('%s, %s: %s reads %s otherwise than %s' % (tree, set_name, p, out, f))

    first = trees[0][0]
    for tree, _ in trees[1:]:
        changed = []
        for path in corpus:
            def written(t):
                converted, out, _ = outcome[t][path]
                with open(out if converted else path, 'rb') as f:
                    return f.read()
            if written(first) != written(tree):
                changed.append(path)
        print('\ncorpus backup files that differ between %s and %s: %d' % (first, tree, len(changed)))
        for path in changed:
            converted, out, same = outcome[tree][path]
            if converted:
                verdict = ', '.join('%s %s' % (p, {True: 'reads it as stored', False: 'READS IT OTHERWISE',
                                                   'unread': 'cannot read the stored text',
                                                   None: 'crashed'}[same.get(p)]) for p in peers)
            else:
                verdict = 'now the stored text'
            print('  %s: %s' % (os.path.relpath(path, args.corpus), verdict))


if __name__ == '__main__':
    main()
