#pragma once
// The account view of one service class whose blogs (or notebooks) are shared records: each kind
// describes once how its service lists them, which one is chosen, how the pop-up names one and
// how the list is refreshed, and the view works from that description. A name picked in the
// pop-up finds its record again by the same naming, so the two can never drift apart.

#include "publishing-ui/common/QPBlogChoiceConfigViewController.h"

#include "platform/Localization.h"

#include <QList>

template <class Service, class Blog>
class QPServiceBlogChoiceConfigViewController : public QPBlogChoiceConfigViewController {
public:
    using BlogPointer = std::shared_ptr<Blog>;

    struct Description {
        QList<BlogPointer> (Service::*blogs)() const;
        BlogPointer (Service::*selectedBlog)() const;
        void (Service::*setSelectedBlog)(const BlogPointer&);
        // The pop-up's name of a record.
        QString (*displayName)(const Blog&);
        QString (*signedInName)(Service&);
        void (Service::*refresh)(QPPublishingService::CompletionBlock);
        bool (*isAuthenticationError)(const platform::Error&);
        // Untranslated texts; a null caption or placeholder keeps the common one.
        const char* refreshActivityText;
        const char* popUpCaption = nullptr;
        const char* noBlogsPlaceholder = nullptr;
    };

    QPServiceBlogChoiceConfigViewController(const std::shared_ptr<QPPublishingService>& service,
                                            const Description& description, QWidget* parent)
        : QPBlogChoiceConfigViewController(service, parent), m_description(description)
    {
        updateBlogsNames();
        updateSelectedBlogDisplayName();
    }

protected:
    Service* account() const { return dynamic_cast<Service*>(service().get()); }

    QStringList serviceBlogsDisplayNames() const override
    {
        QStringList names;
        if (const Service* service = account()) {
            for (const BlogPointer& blog : (service->*m_description.blogs)())
                names.append(m_description.displayName(*blog));
        }
        return names;
    }

    QString serviceSelectedBlogDisplayName() const override
    {
        const Service* service = account();
        const BlogPointer blog = service ? (service->*m_description.selectedBlog)() : nullptr;
        return blog ? m_description.displayName(*blog) : QString();
    }

    void selectServiceBlogWithDisplayName(const QString& displayName) override
    {
        Service* service = account();
        if (!service)
            return;
        BlogPointer chosen;
        for (const BlogPointer& blog : (service->*m_description.blogs)()) {
            if (m_description.displayName(*blog) == displayName) {
                chosen = blog;
                break;
            }
        }
        (service->*m_description.setSelectedBlog)(chosen);
    }

    QString signedInName() const override
    {
        Service* service = account();
        return service ? m_description.signedInName(*service) : QString();
    }

    QString popUpCaption() const override
    {
        return m_description.popUpCaption ? platform::localized(m_description.popUpCaption)
                                          : QPBlogChoiceConfigViewController::popUpCaption();
    }

    QString noBlogsPlaceholder() const override
    {
        return m_description.noBlogsPlaceholder ? platform::localized(m_description.noBlogsPlaceholder)
                                                : QPBlogChoiceConfigViewController::noBlogsPlaceholder();
    }

    QString refreshActivityText() const override { return platform::localized(m_description.refreshActivityText); }

    void refreshService(std::function<void(bool, const platform::Error&)> completion) override
    {
        if (Service* service = account())
            (service->*m_description.refresh)(std::move(completion));
    }

    bool isAuthenticationError(const platform::Error& error) const override
    {
        return m_description.isAuthenticationError(error);
    }

    void signOutService() override
    {
        if (Service* service = account())
            service->signOut();
    }

private:
    const Description m_description;
};
