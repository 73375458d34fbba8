#pragma once
// Helpers of the export tests: a recorder of notifications, a document window with a file
// beside it, and waiting for the renderers and pages.

#include "platform/NotificationCenter.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>

#include <memory>
#include <vector>

namespace exporttest {

struct Posted {
    QString name;
    const void* object;
    QVariantMap userInfo;
};

// Records every notification of the given names while it lives.
class NotificationRecorder {
public:
    explicit NotificationRecorder(const QStringList& names)
    {
        for (const QString& name : names)
            m_tokens.push_back(platform::NotificationCenter::defaultCenter().addObserver(
                name, nullptr, [this](const platform::Notification& n) { m_posted.push_back({n.name, n.object, n.userInfo}); }));
    }
    ~NotificationRecorder()
    {
        for (auto token : m_tokens)
            platform::NotificationCenter::defaultCenter().removeObserver(token);
    }
    const std::vector<Posted>& posted() const { return m_posted; }
    int count(const QString& name) const
    {
        int n = 0;
        for (const Posted& p : m_posted)
            n += p.name == name;
        return n;
    }
    const Posted* first(const QString& name) const
    {
        for (const Posted& p : m_posted)
            if (p.name == name)
                return &p;
        return nullptr;
    }
    bool waitFor(const QString& name, int atLeast = 1, int milliseconds = 20000)
    {
        return testsupport::waitUntil([&] { return count(name) >= atLeast; }, milliseconds);
    }

private:
    std::vector<platform::NotificationCenter::Token> m_tokens;
    std::vector<Posted> m_posted;
};

// A document window whose file lives in a temporary folder.
struct DocumentWindow {
    QTemporaryDir folder;
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();

    explicit DocumentWindow(bool saved = true)
    {
        window->resize(700, 500);
        if (saved)
            window->setWindowFilePath(folder.filePath(QStringLiteral("Essay.md")));
    }
    QString path(const QString& name) const { return folder.filePath(name); }
};

inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A small PNG picture (4 by 3 pixels) written to the path.
bool writePicture(const QString& path, int width = 4, int height = 3);

// Whether the engine writes LaTeX in this build.
bool engineWritesLaTeX();

} // namespace exporttest
