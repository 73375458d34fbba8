#pragma once
// One blocking exchange with the Evernote note store, run on a queue's thread: the work block may
// raise any of the client's exceptions; the success block, or the failure block with the raised
// exception, then runs on the main thread. A cancelled operation calls neither.

#include "evernote/ENException.h"

#include "platform/Operation.h"

#include <functional>
#include <memory>

class QPEvernoteHTTPOperation : public platform::Operation {
public:
    using WorkBlock = std::function<void()>;
    using SuccessBlock = std::function<void()>;
    using FailureBlock = std::function<void(const std::shared_ptr<ENException>& exception)>;

    explicit QPEvernoteHTTPOperation(WorkBlock operationBlock) : m_operationBlock(std::move(operationBlock)) {}
    static std::shared_ptr<QPEvernoteHTTPOperation> evernoteOperationWithBlock(WorkBlock operationBlock)
    {
        return std::make_shared<QPEvernoteHTTPOperation>(std::move(operationBlock));
    }

    void setSuccessBlock(SuccessBlock block) { m_successBlock = std::move(block); }
    void setFailureBlock(FailureBlock block) { m_failureBlock = std::move(block); }

    void main() override;

private:
    WorkBlock m_operationBlock;
    SuccessBlock m_successBlock;
    FailureBlock m_failureBlock;
};
