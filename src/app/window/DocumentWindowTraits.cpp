/*
 * Fans one window trait out to a list of adopters, in list order, skipping null adopters and those
 * that do not implement it.
 */
#include "app/window/DocumentWindowTraits.h"

void DocumentWindowTraits::sendToAdopters(std::initializer_list<DocumentWindowTraits*> adopters, Operation operation,
                                          const std::function<void(DocumentWindowTraits&)>& send)
{
    for (DocumentWindowTraits* adopter : adopters) {
        if (adopter && adopter->implements(operation))
            send(*adopter);
    }
}
