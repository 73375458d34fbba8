/*
 * Runs the work block on the queue's thread and turns whatever it throws into an ENException. The
 * outcome then goes to the main thread unless the operation was cancelled.
 */
#include "publishing/evernote/QPEvernoteHTTPOperation.h"

#include "platform/Dispatch.h"

void QPEvernoteHTTPOperation::main()
{
    std::shared_ptr<ENException> raised;
    try {
        if (m_operationBlock)
            m_operationBlock();
    } catch (const ENException& exception) {
        raised = exception.clone();
    } catch (const std::exception& exception) {
        // Exceptions from other libraries are wrapped under the name "NSGenericException", so the
        // failure block always receives an ENException.
        raised = std::make_shared<ENException>(QStringLiteral("NSGenericException"), QString::fromUtf8(exception.what()));
    } catch (...) {
        raised = std::make_shared<ENException>(QStringLiteral("NSGenericException"), QStringLiteral("unknown"));
    }
    if (isCancelled())
        return;
    // A cancel that comes while the result travels to the main thread still silences it.
    auto self = std::static_pointer_cast<QPEvernoteHTTPOperation>(shared_from_this());
    // The captured self keeps the operation alive until the main-thread block runs. A failure
    // returns here, so it never also calls the success block.
    if (raised) {
        if (m_failureBlock)
            platform::Dispatch::mainAsync([self, raised] {
                if (!self->isCancelled())
                    self->m_failureBlock(raised);
            });
        return;
    }
    if (m_successBlock)
        platform::Dispatch::mainAsync([self] {
            if (!self->isCancelled())
                self->m_successBlock();
        });
}
