#pragma once
// Names of the notices the window chrome posts or follows.
//
// Application-wide notices have no object. The preview notices carry the document window they
// concern (a const QWidget*, the top-level window); each bar acts only on its own window's.
// A counters update carries the document's text storage (as a const AttributedString*) and, for
// a selection, its range under CountersRangeKey (a platform::Range).

#include <QString>

namespace WindowNotice {
inline const QString PreferencesWillAppear = QStringLiteral("QuilloPreferencesWillAppear");
inline const QString ToggleDocumentCounters = QStringLiteral("QuilloToggleDocumentCounters");
inline const QString ToggleDocumentHyphenation = QStringLiteral("QuilloToggleDocumentHyphenation");
inline const QString ChangeDocumentTextWidth = QStringLiteral("QuilloChangeDocumentTextWidth");
inline const QString ChangeDocumentFont = QStringLiteral("QuilloChangeDocumentFont");
inline const QString FontNameKey = QStringLiteral("fontName");
inline const QString OldFontSizesKey = QStringLiteral("oldFontSizes");
// Posted by whoever changes the stored current font outside the preferences window.
inline const QString PreferencesFontChanged = QStringLiteral("PreferencesFontChanged");

inline const QString TextCountersDidUpdate = QStringLiteral("QuilloTextCountersDidUpdate");
inline const QString CountersRangeKey = QStringLiteral("range");

inline const QString MarkdownPreviewWillStartLoading = QStringLiteral("QuilloMarkdownPreviewWillStartLoading");
inline const QString MarkdownPreviewDidStopLoading = QStringLiteral("QuilloMarkdownPreviewDidStopLoading");
inline const QString MarkdownPreviewWillDisappear = QStringLiteral("QuilloMarkdownPreviewWillDisappear");
inline const QString MarkdownPreviewDidDisappear = QStringLiteral("QuilloMarkdownPreviewDidDisappear");
} // namespace WindowNotice
