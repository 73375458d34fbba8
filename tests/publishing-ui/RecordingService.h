#pragma once
// A publishing account for the tests: it answers the service interface with what the test sets,
// records every entry it makes and every publish call, and completes a publish when the test says.

#include "publishing/QPPublishingService.h"

#include <QList>
#include <QString>

struct RecordingEntry : QPPublishingEntry {
    QString text;
    QString title;
};

class RecordingService : public QPPublishingService {
public:
    RecordingService(QString kind, QString title, QString detail, bool valid = true)
        : m_kind(std::move(kind)), m_title(std::move(title)), m_detail(std::move(detail)), m_valid(valid)
    {
    }

    QString className() const override { return m_kind; }
    // Archives the kind as the class name and only the title; the detail and validity are not
    // encoded.
    platform::ArchivedObject encodeWithCoder() const override { return {m_kind, {{QStringLiteral("title"), m_title}}}; }
    bool acceptsMarkdown() const override { return true; }
    std::shared_ptr<QPPublishingEntry> entryWithText(const QString& text, const QString& title) const override
    {
        auto entry = std::make_shared<RecordingEntry>();
        entry->text = text;
        entry->title = title;
        madeEntries.append(entry);
        return entry;
    }
    void publishEntry(const std::shared_ptr<QPPublishingEntry>& entry, CompletionBlock completion) override
    {
        publishedEntries.append(entry);
        pendingCompletion = std::move(completion);
    }
    QString serviceTitle() const override { return m_title; }
    QString serviceDetail() const override { return m_detail; }
    QUrl blogURLForEntry(const std::shared_ptr<QPPublishingEntry>&) const override { return postURL; }
    bool hasValidConfig() const override { return m_valid; }
    // Compares identity, so two services built with the same arguments are never equal.
    bool isEqual(const QPPublishingService& other) const override { return &other == this; }

    // Runs the completion of the last publish call once.
    void complete(bool success, const platform::Error& error = {})
    {
        // The completion is taken out and the field cleared before the call, so a completion that
        // publishes again parks a new one that is not wiped, and a second complete() does nothing.
        auto completion = std::move(pendingCompletion);
        pendingCompletion = nullptr;
        if (completion)
            completion(success, error);
    }

    // Mutable because entryWithText is const; it holds RecordingEntry so tests read text and title
    // without a cast.
    mutable QList<std::shared_ptr<RecordingEntry>> madeEntries;
    QList<std::shared_ptr<QPPublishingEntry>> publishedEntries;
    CompletionBlock pendingCompletion;
    QUrl postURL = QUrl(QStringLiteral("http://127.0.0.1:9/post/1"));

private:
    QString m_kind;
    QString m_title;
    QString m_detail;
    bool m_valid;
};
