// The one locale every number and date of the page is written in.
//
// With the system locale C or POSIX (LANG=C.UTF-8 is common on Linux) the web
// view reports the language "C" and its formatters resolve to en-US-POSIX,
// which writes 10940.79 without grouping, while the chart library groups its
// axis numbers itself. Such a locale is replaced by en-US; any other is the
// web view's own (undefined: the formatters' default locale).

const posixLanguage = /^(c|posix)([._@]|$)/i;
const posixVariant = /(^|-)(u-.*-)?va-posix(-|$)|(^|-)posix(-|$)/i;

export function choosePageLocale(
  language: string | null | undefined,
  defaultFormat: () => Intl.NumberFormat = () => new Intl.NumberFormat(),
): string | undefined {
  if (language && posixLanguage.test(language.trim())) return "en-US";
  try {
    const format = defaultFormat();
    if (posixVariant.test(format.resolvedOptions().locale)) return "en-US";
    // Some locales group only from five digits on; none writes a million ungrouped.
    if (!format.formatToParts(1234567).some((part) => part.type === "group")) return "en-US";
  } catch {
    return "en-US";
  }
  return undefined;
}

export const pageLocale: string | undefined = choosePageLocale(
  typeof navigator === "undefined" ? undefined : navigator.language,
);
