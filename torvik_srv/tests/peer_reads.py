#!/usr/bin/python3
"""Whether other iCalendar readers read a backup as they read the stored text it was made from.

The peers are libical 3.0 (through python3-gi) and Python's icalendar. What a peer reads from
each text is compared: every component with its properties and nested components, as
unordered collections (a backup orders both its own way). A property is its name in upper
case, its parameters as the peer holds them in any order (a VALUE parameter naming one of the
standard types is left out: the value's own text shows the type) and its value as the peer
writes it again (libical: the line of its own output; icalendar: to_ical of the value it
made, a recurrence rule without the INTERVAL=1 and WKST=MO that it means anyway, a "+"
before a day's number dropped). The calendar's PRODID, VERSION and CALSCALE and the private
properties that the backup removes are left out, and so are libical's X-LIC-ERROR lines, its
notes on what it could not read. A peer that cannot read the stored text at all has nothing
to compare with; each peer reads in a child process of its own, since libical crashes on
some texts.

Usage: peer_reads.py LIST
LIST holds one "label<TAB>stored file<TAB>backup file" per line; for each line and peer it
prints "label<TAB>peer<TAB>" and SAME, OTHERWISE, UNREAD (the stored text is unreadable to
the peer) or CRASHED. Also imported by bench/backup_fidelity.py.
"""
import os
import sys

SKIPPED_AT_TOP = {'PRODID', 'VERSION', 'CALSCALE',
                  'X-VEZIDIZE-PRIVATE-METHOD', 'X-VEZIDIZE-PRIVATE-RURL', 'X-VEZIDIZE-PRIVATE-ETAG',
                  'X-VEZIDIZE-SPEAK-TEXT', 'X-VEZIDIZE-LAST-TRIGGER', 'X-VEZIDIZE-ALARM-STATUS', 'PENDING',
                  'COMPLETED', 'DISABLED', 'X-VEZIDIZE-IDENTITY', 'X-VEZIDIZE-NEEDS-ITIP'}
STANDARD_TYPES = {'BINARY', 'BOOLEAN', 'CAL-ADDRESS', 'DATE', 'DATE-TIME', 'DURATION', 'FLOAT', 'INTEGER',
                  'PERIOD', 'RECUR', 'TEXT', 'TIME', 'URI', 'UTC-OFFSET'}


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
        try:
            component = ICalGLib.Component.new_from_string(data.decode('utf-8', 'replace'))
        except Exception:  # "constructor returned NULL": nothing it could read
            component = None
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


def main():
    readers = peer_readers()
    with open(sys.argv[1]) as listing:
        for row in listing:
            label, stored, backup = row.rstrip('\n').split('\t')
            same = compare_in_child(readers, stored, backup)
            for peer, _ in readers:
                word = {True: 'SAME', False: 'OTHERWISE', 'unread': 'UNREAD', None: 'CRASHED'}[same[peer]]
                print('%s\t%s\t%s' % (label, peer, word), flush=True)


if __name__ == '__main__':
    main()
