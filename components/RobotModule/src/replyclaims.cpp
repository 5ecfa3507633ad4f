// Matched replies: the claims of a facade and the steps of one request.
#include "replyclaims.h"

#include "tcpconnectmodule.h"

#include <QDebug>

#include <algorithm>
#include <iterator>
#include <thread>

namespace {
// A waiting query looks at the link this often: a loss or a stop ends it
// without a notice having to reach it.
constexpr int kLinkLookMs = 20;
} // namespace

// ---- the book ---------------------------------------------------------------

Robot::ClaimBook::ClaimBook(LinkView view) : link(std::move(view)) {}

bool Robot::ClaimBook::conflict(const ReplyKind& a, const ReplyKind& b)
{
    return a.word == b.word && (a.anyKey || b.anyKey || a.key == b.key);
}

bool Robot::ClaimBook::liveLocked(const Claim& claim, Clock::time_point now, quint64 epoch) const
{
    // Epoch 0: its request is being sent, the connection not known yet.
    return (claim.epoch == 0 || claim.epoch == epoch) && now < claim.lapse;
}

bool Robot::ClaimBook::claimedLocked(const std::vector<ReplyKind>& kinds, Clock::time_point now,
                                     quint64 epoch) const
{
    for (const ReplyKind& kind : kinds) {
        for (auto it = claims.lower_bound(ReplyKind{kind.word, std::string(), false});
             it != claims.end() && it->first.word == kind.word; ++it)
            if (conflict(it->first, kind) && liveLocked(it->second, now, epoch))
                return true;
    }
    return false;
}

bool Robot::ClaimBook::olderWaiterLocked(const Ticket* ticket) const
{
    for (const Ticket* older : turnQueue) {
        if (older == ticket)
            return false;
        for (const ReplyKind& a : older->kinds)
            for (const ReplyKind& b : ticket->kinds)
                if (conflict(a, b))
                    return true;
    }
    return false;
}

void Robot::ClaimBook::sweepLocked(Clock::time_point now, quint64 epoch)
{
    for (auto it = claims.begin(); it != claims.end();)
        it = liveLocked(it->second, now, epoch) ? std::next(it) : claims.erase(it);
}

void Robot::ClaimBook::claimLocked(const std::shared_ptr<Ticket>& ticket, Clock::time_point lapse)
{
    for (std::size_t i = 0; i < ticket->kinds.size(); ++i)
        claims[ticket->kinds[i]] = Claim{ticket, 0, lapse, i < ticket->answering};
}

bool Robot::ClaimBook::dropLocked(const std::shared_ptr<Ticket>& ticket)
{
    bool dropped = false;
    for (const ReplyKind& kind : ticket->kinds) {
        auto it = claims.find(kind);
        if (it != claims.end() && it->second.ticket == ticket) {
            claims.erase(it);
            dropped = true;
        }
    }
    return dropped;
}

bool Robot::ClaimBook::takeReply(int word, const std::string* key, int pauseMs)
{
    bool took = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        const quint16 w = static_cast<quint16>(word);
        auto it = key ? claims.find(ReplyKind{w, *key, false}) : claims.end();
        if (it == claims.end())
            it = claims.find(ReplyKind{w, std::string(), true});
        if (it == claims.end())
            return false;
        const Claim claim = std::move(it->second);
        claims.erase(it);
        took = true;
        const auto now = Clock::now();
        Ticket& ticket = *claim.ticket;
        // A claim that lapsed or was made on an earlier connection, the
        // claim of a request whose wait has ended (a late reply, or the
        // second reply of a call that asked twice), and the claim on a reply
        // its request only draws along take the reply for nobody.
        if (claim.answers && liveLocked(claim, now, link.epoch()) && ticket.waiting && !ticket.answered) {
            // Copied now: this thread stores the next reply of the kind only
            // after this call returns.
            if (ticket.copyOut)
                ticket.copyOut();
            ticket.answered = true;
            ticket.resumeAt = now + std::chrono::milliseconds(pauseMs);
        }
    }
    if (took)
        changed.notify_all();
    return took;
}

bool Robot::ClaimBook::awaited(int word)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (word < 0)
        return queriesWaiting > 0;
    const auto now = Clock::now();
    const quint64 epoch = link.epoch();
    const quint16 w = static_cast<quint16>(word);
    for (auto it = claims.lower_bound(ReplyKind{w, std::string(), false}); it != claims.end() && it->first.word == w;
         ++it)
        if (liveLocked(it->second, now, epoch))
            return true;
    return false;
}

void Robot::ClaimBook::cancelAll()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++cancels;
    }
    changed.notify_all();
}

// ---- one request ------------------------------------------------------------

Robot::OutstandingRequest::OutstandingRequest(ClaimBook& claimBook, const std::vector<ReplyKind>& kinds,
                                              const std::vector<ReplyKind>& drawn,
                                              const std::function<void()>& copyOut, int bound, Urgency how)
    : book(claimBook),
      ticket(std::make_shared<ClaimBook::Ticket>()),
      urgency(how),
      timeoutMs(std::max(bound, 0)),
      deadline(Clock::now() + std::chrono::milliseconds(timeoutMs)),
      cancelMark([&claimBook] {
          std::lock_guard<std::mutex> lock(claimBook.mutex);
          return claimBook.cancels;
      }())
{
    ticket->kinds = kinds;
    ticket->answering = kinds.size();
    ticket->kinds.insert(ticket->kinds.end(), drawn.begin(), drawn.end());
    ticket->copyOut = copyOut;
}

Robot::OutstandingRequest::~OutstandingRequest()
{
    std::lock_guard<std::mutex> lock(book.mutex);
    leaveQueueLocked();
    uncountLocked();
    ticket->waiting = false;
    ticket->copyOut = nullptr;
}

void Robot::OutstandingRequest::leaveQueueLocked()
{
    if (!queued)
        return;
    book.turnQueue.remove(ticket.get());
    queued = false;
    // The waiters behind it may take their turn now.
    book.changed.notify_all();
}

void Robot::OutstandingRequest::uncountLocked()
{
    if (counted)
        --book.queriesWaiting;
    counted = false;
}

Robot::OutstandingRequest::Clock::duration Robot::OutstandingRequest::lapseAfter() const
{
    return std::chrono::milliseconds(std::max<long long>(kReplyClaimLapseMs, 2LL * timeoutMs));
}

bool Robot::OutstandingRequest::takeTurn()
{
    std::unique_lock<std::mutex> lock(book.mutex);
    if (urgency == Urgency::Acts) {
        // No turn: the request goes out now. It claims each of its kinds
        // that no other request has claimed, so it never takes another one's
        // reply; it waits for its answer only when it holds every kind that
        // answers it (otherwise the claim in front takes that reply).
        const auto now = Clock::now();
        const quint64 current = book.link.epoch();
        book.sweepLocked(now, current);
        std::vector<bool> free(ticket->kinds.size());
        awaits = true;
        for (std::size_t i = 0; i < ticket->kinds.size(); ++i) {
            free[i] = !book.claimedLocked({ticket->kinds[i]}, now, current);
            if (i < ticket->answering && !free[i])
                awaits = false;
        }
        const auto lapse = now + lapseAfter();
        for (std::size_t i = 0; i < ticket->kinds.size(); ++i) {
            if (!free[i])
                continue;
            // A kind that answers, claimed while the answer is not awaited,
            // takes its reply for nobody, as a drawn one does.
            book.claims[ticket->kinds[i]] = ClaimBook::Claim{ticket, 0, lapse, awaits && i < ticket->answering};
            claimed = true;
        }
        if (awaits) {
            counted = true;
            ++book.queriesWaiting;
        }
        return true;
    }
    book.turnQueue.push_back(ticket.get());
    queued = true;
    counted = true;
    ++book.queriesWaiting;
    bool askedLink = false;
    for (;;) {
        const auto now = Clock::now();
        const quint64 current = book.link.epoch();
        const bool busy = book.claimedLocked(ticket->kinds, now, current);
        if (!busy && !book.olderWaiterLocked(ticket.get())) {
            leaveQueueLocked();
            book.sweepLocked(now, current);
            // Epoch 0 until the request is out: the connection it goes out
            // on is known only then, and a reply may come before that.
            book.claimLocked(ticket, now + lapseAfter());
            claimed = true;
            awaits = true;
            return true;
        }
        if (!book.link.up() || book.cancels != cancelMark) {
            linkLost = true;
            break;
        }
        if (now >= deadline)
            break;
        if (busy && !askedLink) {
            // The reply that ends the claim in front must be read even
            // while reading waits for a host thread that is behind.
            askedLink = true;
            lock.unlock();
            book.link.readForReply();
            lock.lock();
            continue;
        }
        book.changed.wait_until(lock, std::min(deadline, now + std::chrono::milliseconds(kLinkLookMs)));
    }
    leaveQueueLocked();
    uncountLocked();
    return false;
}

bool Robot::OutstandingRequest::giveUp()
{
    if (linkLost)
        qDebug() << Robot::tr("链路未连接，不再等待回复");
    else
        qDebug() << Robot::tr("等待控制器回复超时") << timeoutMs << "ms";
    endUnanswered();
    return false;
}

void Robot::OutstandingRequest::endUnanswered()
{
    std::function<void()> copyOut;
    {
        std::lock_guard<std::mutex> lock(book.mutex);
        copyOut = std::move(ticket->copyOut);
        ticket->copyOut = nullptr;
        ticket->waiting = false;
    }
    if (copyOut)
        copyOut();
}

bool Robot::OutstandingRequest::send(const std::function<void()>& sendRequest)
{
    const quint64 sentBefore = TcpConnectModule::framesSentByThisThread();
    sendRequest();
    sent = TcpConnectModule::framesSentByThisThread() != sentBefore;
    epoch = TcpConnectModule::lastSendEpochOfThisThread();
    if (!claimed)
        return sent;
    bool dropped = false;
    {
        std::lock_guard<std::mutex> lock(book.mutex);
        if (!sent) {
            // Nothing answers a request that did not go out: its claims go
            // at once. A reply a claim took meanwhile was not this one's.
            dropped = book.dropLocked(ticket);
            ticket->answered = false;
        } else {
            const auto lapse = Clock::now() + lapseAfter();
            for (const ReplyKind& kind : ticket->kinds) {
                auto it = book.claims.find(kind);
                if (it != book.claims.end() && it->second.ticket == ticket) {
                    it->second.epoch = epoch;
                    it->second.lapse = lapse;
                }
            }
        }
    }
    if (dropped)
        book.changed.notify_all();
    // Reading may be paused for a host thread that is behind (this one,
    // perhaps): the reply is read through for this request.
    if (sent)
        book.link.readForReply();
    return sent;
}

bool Robot::OutstandingRequest::awaitReply()
{
    // A request that acts and found its answer claimed waits for nothing.
    if (!awaits) {
        if (sent)
            qDebug() << Robot::tr("同类请求的回复未到，本次回复无法分辨，不等待");
        endUnanswered();
        return false;
    }
    bool answered = false;
    Clock::time_point resumeAt{};
    std::function<void()> copyOut;
    bool dropped = false;
    {
        std::unique_lock<std::mutex> lock(book.mutex);
        while (!ticket->answered) {
            // A request that did not go out (the link was down, or came up
            // only after the send was refused) is answered by nothing.
            if (!sent || !book.link.up() || book.link.epoch() != epoch || book.cancels != cancelMark) {
                linkLost = true;
                break;
            }
            const auto now = Clock::now();
            if (now >= deadline)
                break;
            book.changed.wait_until(lock, std::min(deadline, now + std::chrono::milliseconds(kLinkLookMs)));
        }
        answered = ticket->answered;
        resumeAt = ticket->resumeAt;
        copyOut = std::move(ticket->copyOut);
        ticket->copyOut = nullptr;
        ticket->waiting = false;
        uncountLocked();
        // Claims of a lost connection can never be answered. A request that
        // ran into its bound keeps its claims: its reply may still come, and
        // must not end the next query of its kind.
        if (!answered && linkLost)
            dropped = book.dropLocked(ticket);
    }
    if (dropped)
        book.changed.notify_all();
    if (answered) {
        if (resumeAt > Clock::now())
            std::this_thread::sleep_until(resumeAt);
        return true;
    }
    // A request that did not go out was not waited for: nothing to report.
    if (!linkLost)
        qDebug() << Robot::tr("等待控制器回复超时") << timeoutMs << "ms";
    else if (sent)
        qDebug() << Robot::tr("链路未连接，不再等待回复");
    if (copyOut)
        copyOut();
    return false;
}
