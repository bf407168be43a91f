#!/usr/bin/env python3
"""Expected texts of the date formatters, from datetime and zoneinfo alone.

Usage: date_texts.py ZONE MS... ; prints one line per formatter and timestamp:
"<name> <ms> <text>". The localized words are those of the test's table: date pattern
"{0}-{1:D2}-{2:D2}", month and day "{0}/{1}", week days "Mon".."Sun" (LC_MENU_...), event
calendar days "E1" (Monday) .. "E7" (Sunday)."""
import datetime
import sys
import zoneinfo

zone = zoneinfo.ZoneInfo(sys.argv[1])
UTC = datetime.timezone.utc
WEEK = ["Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"]  # python: Monday is 0


def utc(ms):
    return datetime.datetime(1970, 1, 1, tzinfo=UTC) + datetime.timedelta(milliseconds=ms)


def local(ms):
    return utc(ms).astimezone(zone)


def date(t):
    return "%d-%02d-%02d" % (t.year, t.month, t.day)


def month_day(t):
    return "%d/%d" % (t.month, t.day)


def sunday0(t):
    return (t.weekday() + 1) % 7


def time_range(s, e, week):
    text = "%02d.%02d %02d:%02d-%02d:%02d" % (s.month, s.day, s.hour, s.minute, e.hour, e.minute)
    return text + ("    " + WEEK[s.weekday()] if week else "")


def range_lc(s, e):
    if (s.month, s.day) == (e.month, e.day):
        return "%s %02d:%02d - %02d:%02d" % (month_day(s), s.hour, s.minute, e.hour, e.minute)
    return "%s %02d:%02d - %s %02d:%02d" % (month_day(s), s.hour, s.minute, month_day(e), e.hour, e.minute)


for ms in map(int, sys.argv[2:]):
    u, l = utc(ms), local(ms)
    end = ms + 5 * 3600 * 1000
    rows = {
        "FormatDateTime": "%s %02d:%02d" % (date(l), l.hour, l.minute),
        "FormatUTCTime": "%s %02d:%02d" % (date(u), u.hour, u.minute),
        "FormatUTCTimeWithSecond": "%s %02d:%02d:%02d" % (date(u), u.hour, u.minute, u.second),
        "FormatLocalDate": date(l),
        "GetDateTime": date(u),
        "GetLocalDateTime": date(l),
        "GetFormatPointTimeWithoutYear": "%d.%d" % (u.month, u.day),
        "GetFormatPointTimeWithoutYearWithLc": month_day(u),
        "FormatLocalDateWithLine": "%d/%d/%d" % (u.year, u.month, u.day),
        "GetMonthDay": str(u.day),
        "GetWeekDay": str(sunday0(u)),
        "FormatWeekDay": "E%d" % (u.weekday() + 1),
        "FormatTimeRange": time_range(l, local(end), True),
        "FormatTimeRangeUTC": time_range(u, utc(end), False),
        "FormatTimeRangeWithLc": range_lc(l, local(end)),
        "FormatTimeRangeWithLcUTC": range_lc(u, utc(end)),
    }
    for name, text in rows.items():
        print("%s %d %s" % (name, ms, text))
