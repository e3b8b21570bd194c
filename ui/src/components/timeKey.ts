import { timeValue } from "../format";

// Sorting and ordering tens of thousands of entries by time reads one time
// text per entry, and the engine's date parser is the costly part of that.
// The back end writes every time in one form, "2024-03-10T18:00:00+00:00"
// (or with "Z", or with milliseconds): that form is read here with plain
// arithmetic, anything else through `timeValue`, so the result is always
// the instant `timeValue` gives.

const digit = (text: string, at: number) => {
  const code = text.charCodeAt(at) - 48;
  return code >= 0 && code <= 9 ? code : Number.NaN;
};
const two = (text: string, at: number) => digit(text, at) * 10 + digit(text, at + 1);

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar; a day
// beyond its month's end runs on into the next month, as the date parser's does.
function daysFromCivil(year: number, month: number, day: number): number {
  const y = month <= 2 ? year - 1 : year;
  const era = Math.floor(y / 400);
  const yearOfEra = y - era * 400;
  const dayOfYear = Math.floor((153 * (month + (month > 2 ? -3 : 9)) + 2) / 5) + day - 1;
  const dayOfEra = yearOfEra * 365 + Math.floor(yearOfEra / 4) - Math.floor(yearOfEra / 100) + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

/** The instant of a time text in milliseconds, 0 when missing or unreadable: `timeValue`, read faster. */
export function timeKey(text: string | null | undefined): number {
  if (text == null) return 0;
  const length = text.length;
  // YYYY-MM-DDTHH:MM:SS, then .mmm or nothing, then Z or +HH:MM / -HH:MM.
  if (
    length < 20 ||
    text.charCodeAt(4) !== 45 ||
    text.charCodeAt(7) !== 45 ||
    text.charCodeAt(10) !== 84 ||
    text.charCodeAt(13) !== 58 ||
    text.charCodeAt(16) !== 58
  ) {
    return timeValue(text);
  }
  let at = 19;
  let millis = 0;
  if (text.charCodeAt(at) === 46) {
    millis = digit(text, 20) * 100 + two(text, 21);
    at = 23;
  }
  let offset: number;
  const sign = text.charCodeAt(at);
  if (sign === 90 && length === at + 1) {
    offset = 0;
  } else if ((sign === 43 || sign === 45) && length === at + 6 && text.charCodeAt(at + 3) === 58) {
    const hours = two(text, at + 1);
    const minutes = two(text, at + 4);
    if (!(hours <= 23 && minutes <= 59)) return timeValue(text);
    offset = (sign === 43 ? 1 : -1) * (hours * 60 + minutes) * 60_000;
  } else {
    return timeValue(text);
  }
  const year = two(text, 0) * 100 + two(text, 2);
  const month = two(text, 5);
  const day = two(text, 8);
  const hour = two(text, 11);
  const minute = two(text, 14);
  const second = two(text, 17);
  // NaN (a character that is not a digit) fails every test.
  if (!(year >= 0 && month >= 1 && month <= 12 && day >= 1 && day <= 31 && hour <= 23 && minute <= 59 && second <= 59 && millis >= 0)) {
    return timeValue(text);
  }
  return daysFromCivil(year, month, day) * 86_400_000 + ((hour * 60 + minute) * 60 + second) * 1000 + millis - offset;
}
