#pragma once
// A completion callback shared between the main thread, which stores and clears it, and a
// renderer's worker job, which reads it: readers always get the old or the new callback whole.

#include "export/QuilloRenderer.h"

#include <QMutex>
#include <QMutexLocker>

class RendererCompletion {
public:
    QuilloRenderer::CompletionBlock get() const
    {
        QMutexLocker lock(&m_mutex);
        return m_block;
    }
    void set(QuilloRenderer::CompletionBlock block)
    {
        QuilloRenderer::CompletionBlock old;
        {
            QMutexLocker lock(&m_mutex);
            old = std::exchange(m_block, std::move(block));
        }
        // The old callback (and what it holds) goes away outside the lock.
    }
    bool isSet() const
    {
        QMutexLocker lock(&m_mutex);
        return bool(m_block);
    }

private:
    mutable QMutex m_mutex;
    QuilloRenderer::CompletionBlock m_block;
};
