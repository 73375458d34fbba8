#pragma once
// Which account of this machine holds the other end of a loopback TCP connection. The kernel's
// tables of TCP sockets (/proc/net/tcp and /proc/net/tcp6, of this process's network namespace)
// list every socket with its two ends and the uid of the account that made it. The peer's socket
// is the entry whose local end is the connection's peer and whose remote end is our own end of
// it. An entry that no open socket stands behind any more (closed by its program, waiting out its
// time; the kernel lists those with inode 0, and some of them with uid 0) names nobody.

#include <QByteArray>
#include <QHostAddress>

#include <optional>

class QTcpSocket;

namespace QPLoopbackPeerOwner {

// At most this much of each table is read, and a line longer than this names nobody.
inline constexpr qsizetype maximumTableBytes = 16 * 1024 * 1024;
inline constexpr qsizetype maximumLineBytes = 1024;

// The uid of the socket whose local end is peerAddress:peerPort and whose remote end is
// localAddress:localPort, from both tables; none when no open socket is listed so, when two
// disagree, or when the tables cannot be read.
std::optional<quint32> uidOfPeer(const QHostAddress& peerAddress, quint16 peerPort, const QHostAddress& localAddress,
                                 quint16 localPort);
// The same for a connection's peer.
std::optional<quint32> uidOfPeer(const QTcpSocket& connection);
// The same over the text of one table in the kernel's format.
std::optional<quint32> uidInTable(const QByteArray& table, const QHostAddress& peerAddress, quint16 peerPort,
                                  const QHostAddress& localAddress, quint16 localPort);

} // namespace QPLoopbackPeerOwner
