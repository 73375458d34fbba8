#pragma once
// The two connection operations that share one connection and its rules: the networking layer's
// HTTP operation and the note service's, which runs on a thread of its own.

#include "evernote/ENQNURLConnectionOperation.h"
#include "net/QNHTTPRequestOperation.h"

#include <functional>
#include <memory>

struct OperationKind {
    const char* name;
    std::function<std::shared_ptr<QNURLConnectionOperation>(const net::URLRequest&)> make;
};

inline const OperationKind operationKinds[] = {
    {"networking", [](const net::URLRequest& r) { return std::make_shared<QNHTTPRequestOperation>(r); }},
    {"note service", [](const net::URLRequest& r) { return std::make_shared<ENQNURLConnectionOperation>(r); }},
};
