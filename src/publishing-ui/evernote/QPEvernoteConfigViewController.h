#pragma once
// The account view of an Evernote account: the user, the notebook that notes go to (the default
// notebook until the user picks one) and sign-out.

#include "publishing-ui/common/QPServiceBlogChoiceConfigViewController.h"

#include "publishing/evernote/QPEvernote.h"

class QPEvernoteConfigViewController
    : public QPServiceBlogChoiceConfigViewController<QPEvernote, QPEvernoteNotebook> {
    Q_OBJECT
public:
    explicit QPEvernoteConfigViewController(const std::shared_ptr<QPPublishingService>& service,
                                            QWidget* parent = nullptr);

    static bool isEvernoteAuthenticationError(const platform::Error& error);
};
