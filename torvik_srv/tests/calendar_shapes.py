#!/usr/bin/python3
"""Calendars of real producers' shapes (Google, Outlook and Exchange, Apple, Thunderbird), each
with one odd feature that a reader can lose (two components of one key, an alarm in a journal,
a zone element in an event, zones without or with a repeated TZID, control bytes at line starts,
names in another letter case, escaped commas in lists, blanks before a parameter value, CR CR LF
line ends), and the same calendars without any ("plain", "instance-order"): three calendars per
producer and shape.

Usage: calendar_shapes.py DIR
Writes DIR/<shape>/<producer>-<k>.ics and prints "<shape><TAB><file>" for each. Also imported
by bench/backup_fidelity.py.
"""
import os
import sys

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
        sets[name] = files
    return sets


def main():
    for name, files in write_shapes(sys.argv[1]).items():
        for path in files:
            print('%s\t%s' % (name, path))


if __name__ == '__main__':
    main()
