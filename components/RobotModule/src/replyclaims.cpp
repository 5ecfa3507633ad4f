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

// The request of `ticket` asked for what the reply reports.
bool Robot::ClaimBook::asked(const Ticket& ticket, const int* reports)
{
    return reports && ticket.asks != Robot::kAsksNothing && ticket.asks == *reports;
}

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

bool Robot::ClaimBook::answerableLocked(const Claim& claim, Clock::time_point now, quint64 epoch,
                                        qint64 readAt) const
{
    return liveLocked(claim, now, epoch) && TcpConnectModule::readAfterWrite(claim.ticket->written, readAt);
}

bool Robot::ClaimBook::claimedLocked(const std::vector<ReplyKind>& kinds, Clock::time_point now,
                                     quint64 epoch) const
{
    for (const ReplyKind& kind : kinds) {
        for (auto it = claims.lower_bound(ReplyKind{kind.word, std::string(), false});
             it != claims.end() && it->first.word == kind.word; ++it) {
            if (!conflict(it->first, kind))
                continue;
            for (const Claim& claim : it->second)
                if (liveLocked(claim, now, epoch))
                    return true;
        }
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
    for (auto it = claims.begin(); it != claims.end();) {
        std::deque<Claim>& line = it->second;
        line.erase(std::remove_if(line.begin(), line.end(),
                                  [&](const Claim& claim) { return !liveLocked(claim, now, epoch); }),
                   line.end());
        it = line.empty() ? claims.erase(it) : std::next(it);
    }
}

void Robot::ClaimBook::claimLocked(const std::shared_ptr<Ticket>& ticket, Clock::time_point lapse)
{
    for (std::size_t i = 0; i < ticket->kinds.size(); ++i)
        claims[ticket->kinds[i]].push_back(Claim{ticket, ++claimsMade, 0, lapse, i < ticket->answering});
}

bool Robot::ClaimBook::dropLocked(const std::shared_ptr<Ticket>& ticket)
{
    bool dropped = false;
    for (const ReplyKind& kind : ticket->kinds) {
        auto it = claims.find(kind);
        if (it == claims.end())
            continue;
        std::deque<Claim>& line = it->second;
        const auto mine = [&](const Claim& claim) { return claim.ticket == ticket; };
        const auto end = std::remove_if(line.begin(), line.end(), mine);
        dropped = dropped || end != line.end();
        line.erase(end, line.end());
        if (line.empty())
            claims.erase(it);
    }
    return dropped;
}

void Robot::ClaimBook::stampLocked(const std::shared_ptr<Ticket>& ticket, quint64 epoch, Clock::time_point lapse)
{
    for (const ReplyKind& kind : ticket->kinds) {
        auto it = claims.find(kind);
        if (it == claims.end())
            continue;
        for (Claim& claim : it->second) {
            if (claim.ticket == ticket) {
                claim.epoch = epoch;
                claim.lapse = lapse;
            }
        }
    }
}

std::vector<std::deque<Robot::ClaimBook::Claim>*> Robot::ClaimBook::linesForReplyLocked(
    quint16 word, const std::string* key, Clock::time_point now, quint64 epoch)
{
    // A reply with a readable key answers the claims on that key and those
    // on the word alone; one without, only the latter.
    std::vector<std::deque<Claim>*> lines;
    for (int i = 0; i < 2; ++i) {
        if (i == 0 && !key)
            continue;
        auto it = claims.find(i == 0 ? ReplyKind{word, *key, false} : ReplyKind{word, std::string(), true});
        if (it == claims.end())
            continue;
        std::deque<Claim>& line = it->second;
        // Claims no longer out in front take no reply: the next one does.
        while (!line.empty() && !liveLocked(line.front(), now, epoch))
            line.pop_front();
        if (line.empty()) {
            claims.erase(it);
            continue;
        }
        lines.push_back(&line);
    }
    return lines;
}

bool Robot::ClaimBook::pickLocked(const std::vector<std::deque<Claim>*>& lines, const int* reports,
                                  Clock::time_point now, quint64 epoch, qint64 readAt, std::deque<Claim>*& line,
                                  std::size_t& index) const
{
    line = nullptr;
    index = 0;
    // The oldest claim that `fits` and whose request was written before
    // the reply arrived: one still being sent (an act may overtake a query
    // that claimed before it) is answered by nothing that arrived before.
    const auto oldest = [&](const auto& fits) {
        quint64 best = 0;
        for (std::deque<Claim>* candidate : lines) {
            for (std::size_t i = 0; i < candidate->size(); ++i) {
                const Claim& claim = (*candidate)[i];
                if (!fits(claim) || !answerableLocked(claim, now, epoch, readAt))
                    continue;
                if (!line || claim.order < best) {
                    line = candidate;
                    index = i;
                    best = claim.order;
                }
                break;
            }
        }
        return line != nullptr;
    };
    // A request answered only by what it asked for (the release, by a 0)
    // lets a reply that reports something else go past it.
    return (reports && oldest([&](const Claim& claim) { return asked(*claim.ticket, reports); })) ||
           oldest([&](const Claim& claim) { return !claim.ticket->onlyAsked || asked(*claim.ticket, reports); });
}

bool Robot::ClaimBook::answerLocked(Ticket& ticket, Clock::time_point now, int pauseMs)
{
    // A query whose wait has ended (a late reply, or the second reply of a
    // call that asked twice) is not answered. Nor is one whose wait ran out
    // though its thread has not woken yet (an overtaken one lasts until its
    // lapse, which a live claim is within).
    if (!ticket.waiting || ticket.answered || (now >= ticket.deadline && !ticket.overtaken))
        return false;
    // Copied now: this thread stores the next reply of the kind only after
    // the reply is handled.
    if (ticket.copyOut)
        ticket.copyOut();
    ticket.answered = true;
    ticket.resumeAt = now + std::chrono::milliseconds(pauseMs);
    return true;
}

bool Robot::ClaimBook::takeReply(int word, const std::string* key, int pauseMs, const int* reports, qint64 readAt)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        const quint16 w = static_cast<quint16>(word);
        const auto now = Clock::now();
        const quint64 epoch = link.epoch();
        const std::vector<std::deque<Claim>*> lines = linesForReplyLocked(w, key, now, epoch);
        std::deque<Claim>* line = nullptr;
        std::size_t index = 0;
        if (!pickLocked(lines, reports, now, epoch, readAt, line, index))
            return false;
        const Claim claim = std::move((*line)[index]);
        line->erase(line->begin() + static_cast<std::ptrdiff_t>(index));
        // The claim on a reply its request only draws along takes the reply
        // for nobody.
        if (claim.answers)
            answerLocked(*claim.ticket, now, pauseMs);
        for (std::deque<Claim>* other : lines) {
            for (auto it = other->begin(); it != other->end();) {
                const Claim& behind = *it;
                if (!behind.answers || behind.ticket == claim.ticket || !liveLocked(behind, now, epoch)) {
                    ++it;
                    continue;
                }
                // What the reply reports is what this request asked for too,
                // when it arrived after the request was written. Its claim
                // goes with the answer: left, it would take the next reply of
                // the kind, meant for another request, and hold that one's
                // call until its own claim lapsed.
                if (asked(*behind.ticket, reports) && TcpConnectModule::readAfterWrite(behind.ticket->written, readAt)
                    && answerLocked(*behind.ticket, now, pauseMs)) {
                    it = other->erase(it);
                    continue;
                }
                // The requests behind the one it went to that it could have
                // answered: their own replies come after it.
                if (behind.order > claim.order)
                    behind.ticket->overtaken = true;
                ++it;
            }
        }
        for (const ReplyKind& kind : {ReplyKind{w, key ? *key : std::string(), false},
                                      ReplyKind{w, std::string(), true}}) {
            auto it = claims.find(kind);
            if (it != claims.end() && it->second.empty())
                claims.erase(it);
        }
    }
    changed.notify_all();
    return true;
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
        for (const Claim& claim : it->second)
            if (liveLocked(claim, now, epoch))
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
                                              const std::function<void()>& copyOut, int bound, Urgency how,
                                              int asks, bool onlyAsked)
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
    ticket->asks = asks;
    ticket->onlyAsked = onlyAsked && asks != Robot::kAsksNothing;
    ticket->deadline = deadline;
    if (urgency == Urgency::Query)
        gate = std::make_shared<ovk::SendGate>(timeoutMs > 0 ? deadline : ovk::SendGate::Clock::time_point::max());
}

Robot::OutstandingRequest::~OutstandingRequest()
{
    if (gate)
        gate->close();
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
    if (urgency == Urgency::Acts) {
        // No turn: the request goes out now, its claims behind those on its
        // kinds; it keeps the order until it is out, so that requests of a
        // kind go out in the order of their claims.
        ordered = std::unique_lock<std::recursive_mutex>(book.sendOrder);
        std::lock_guard<std::mutex> lock(book.mutex);
        const auto now = Clock::now();
        const quint64 current = book.link.epoch();
        book.sweepLocked(now, current);
        book.claimLocked(ticket, now + lapseAfter());
        claimed = true;
        // Counted as waiting (the link reads on for its reply past the
        // host thread's reports) only as its wait begins: until then its
        // thread may still deliver those reports (awaitReply).
        return true;
    }
    std::unique_lock<std::mutex> lock(book.mutex);
    book.turnQueue.push_back(ticket.get());
    queued = true;
    counted = true;
    ++book.queriesWaiting;
    bool askedLink = false;
    for (;;) {
        const auto now = Clock::now();
        const quint64 current = book.link.epoch();
        const bool busy = book.claimedLocked(ticket->kinds, now, current);
        // A turn that comes as the bound ends, or after (the thread woke
        // late), is not taken: the request would go out when nobody waits
        // for its reply any more, and its claim would hold up the next
        // query of the kind. A bound of 0 asks for one look.
        const bool late = timeoutMs > 0 && now >= deadline;
        if (!busy && !late && !book.olderWaiterLocked(ticket.get())) {
            leaveQueueLocked();
            book.sweepLocked(now, current);
            // Epoch 0 until the request is out: the connection it goes out
            // on is known only then, and a reply may come before that.
            book.claimLocked(ticket, now + lapseAfter());
            claimed = true;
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
    const quint64 droppedBefore = TcpConnectModule::framesDroppedAtBoundByThisThread();
    TcpConnectModule::markFramesOfThisThread(ticket->written, gate);
    sendRequest();
    TcpConnectModule::markFramesOfThisThread(nullptr);
    sent = TcpConnectModule::framesSentByThisThread() != sentBefore;
    droppedAtBound = !sent && TcpConnectModule::framesDroppedAtBoundByThisThread() != droppedBefore;
    epoch = TcpConnectModule::lastSendEpochOfThisThread();
    if (!claimed) {
        if (ordered.owns_lock())
            ordered.unlock();
        return sent;
    }
    bool dropped = false;
    {
        std::lock_guard<std::mutex> lock(book.mutex);
        if (!sent) {
            // Nothing answers a request that did not go out: its claims go
            // at once. A reply a claim took meanwhile was not this one's.
            dropped = book.dropLocked(ticket);
            ticket->answered = false;
        } else {
            lapse = Clock::now() + lapseAfter();
            book.stampLocked(ticket, epoch, lapse);
        }
    }
    // The next request that acts may claim now: this one is out.
    if (ordered.owns_lock())
        ordered.unlock();
    if (dropped)
        book.changed.notify_all();
    // Reading may be paused for a host thread that is behind (this one,
    // perhaps): the reply is read through for this request (a request that
    // acts: once it waits).
    if (sent && urgency == Urgency::Query)
        book.link.readForReply();
    return sent;
}

bool Robot::OutstandingRequest::awaitReply()
{
    bool answered = false;
    bool overtaken = false;
    Clock::time_point resumeAt{};
    std::function<void()> copyOut;
    bool dropped = false;
    bool droppedEarly = false;  // its frame dropped before its bound
    if (urgency == Urgency::Acts) {
        {
            std::lock_guard<std::mutex> lock(book.mutex);
            counted = true;
            ++book.queriesWaiting;
        }
        if (sent)
            book.link.readForReply();
    }
    {
        std::unique_lock<std::mutex> lock(book.mutex);
        while (!ticket->answered) {
            // A request that did not go out (the link was down, or came up
            // only after the send was refused) is answered by nothing.
            if (!sent || !book.link.up() || book.link.epoch() != epoch || book.cancels != cancelMark) {
                linkLost = true;
                break;
            }
            // Its frame came to be written only after the bound, or behind
            // bytes the system has not taken: dropped, it draws no reply.
            if (gate && gate->refusedAny()) {
                droppedEarly = Clock::now() < deadline;
                break;
            }
            // Overtaken, it waits for its reply, the one after, as long as
            // its claim lasts: no later request could take that reply.
            overtaken = ticket->overtaken;
            const auto until = overtaken ? std::max(deadline, lapse) : deadline;
            const auto now = Clock::now();
            if (now >= until)
                break;
            book.changed.wait_until(lock, std::min(until, now + std::chrono::milliseconds(kLinkLookMs)));
        }
        answered = ticket->answered;
        resumeAt = ticket->resumeAt;
        copyOut = std::move(ticket->copyOut);
        ticket->copyOut = nullptr;
        ticket->waiting = false;
        uncountLocked();
    }
    // From here on no frame of a query goes out: one the socket's thread
    // has not written yet is dropped. Closed outside the book's lock: a
    // write under way holds the gate, and the socket's signals it runs may
    // reach the book.
    if (gate && !gate->close())
        sent = false;
    {
        std::lock_guard<std::mutex> lock(book.mutex);
        // Claims of a lost connection, or of a request that never went out,
        // can never be answered. A request that ran into its bound keeps its
        // claims: its reply may still come, and must not end the next query
        // of its kind.
        if (!answered && (linkLost || !sent))
            dropped = book.dropLocked(ticket);
    }
    if (dropped)
        book.changed.notify_all();
    if (answered) {
        if (resumeAt > Clock::now())
            std::this_thread::sleep_until(resumeAt);
        return true;
    }
    // A request that did not go out was not waited for: nothing to report
    // about a reply. A query whose request was dropped before its bound (it
    // would have waited behind bytes a controller that stopped reading has
    // not taken, or past the send bound, where the link refused it though
    // it is up) says that it was not sent, and one that ran into its bound
    // before its request was written says so too.
    if (!sent && (droppedAtBound || (!linkLost && droppedEarly))) {
        qDebug() << Robot::tr("请求未发出，不等待回复");
    } else if (!linkLost) {
        QDebug line = qDebug();
        line << Robot::tr("等待控制器回复超时") << timeoutMs << "ms";
        if (overtaken)
            line << Robot::tr("（其前请求的回复已到，又等到本请求失效）");
        if (!sent)
            line << Robot::tr("（请求未发出）");
    } else if (sent)
        qDebug() << Robot::tr("链路未连接，不再等待回复");
    if (copyOut)
        copyOut();
    return false;
}
