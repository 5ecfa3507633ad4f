#pragma once
// Matched replies. The controller's replies carry no request number: a query
// claims the kinds of reply that answer its request before it sends it, and
// a reply of a claimed kind answers the query that claimed it. The rules
// that keep every answer with its own request are here, in one place:
//
// - The turn. At most one query of a kind is out at a time: a query whose
//   kinds are claimed waits until the claims end (their replies came, they
//   lapsed, or the connection they went out on ended) before it claims and
//   sends. Queries waiting for a kind take their turns in the order they
//   came: one that finds the kind free does not go ahead of older waiters.
//   A query whose bound has passed when its turn comes (its thread saw the
//   claims end only as, or after, its bound ended) claims and sends
//   nothing: its reply would count for nobody and its claim would hold up
//   the next query of the kind. For the same reason a query's request is
//   written only while its call waits: a frame still waiting for the
//   socket's thread when the call gives up (its bound passed, the link
//   thread busy) is dropped, and its claims go with it.
// - Requests that act. A request that acts on the robot (servo on, the
//   deadman release) takes no turn: it goes out at once, whatever claims
//   there are, whoever left them, and its claims line up behind them.
//   Replies of a kind answer the claims on it in the order their requests
//   went out: a reply goes to the oldest claim still out, so a request
//   that went out behind one still unanswered leaves the next reply to that
//   one (whose wait may have ended) and waits for the reply after it.
// - After it was written. A claim is made before its request is sent, but
//   the request is out only once the system has taken its first frame's
//   bytes, on the socket's thread. The link numbers the bytes it reads, and
//   the request's mark is every byte received as its frame was taken: those
//   read, those the socket holds and those the system holds for it (reading
//   may wait for a host thread that is behind). They are counted just
//   before the flush that hands the frame's last byte to the system, as
//   the frame is written (a reply, which needs that byte, cannot be among
//   them), or, when the system takes that byte only later from what the
//   socket still holds (the peer was slow to read), as the socket learns
//   that it did. A reply whose last byte is within the mark had arrived
//   before the request went out and answers none of its claims, whichever
//   thread handles it and however late it is read: it goes to the oldest
//   claim whose request was written before it arrived, or to none. A frame
//   the socket refused, dropped or never wrote (closed first) marks nothing.
// - The lapse. A claim lasts at least as long as its own query waits:
//   Robot::kReplyClaimLapseMs after its request went out, or twice the
//   query's bound when that is longer; until then its late reply is taken
//   for nobody. A reply later than that cannot be told from the answer to
//   the next request of its kind: when one is out, it answers it.
// - The wait. A query waits for its reply at most its bound. One whose
//   request went out behind a claim still unanswered, and that sees a reply
//   go to such a claim while it waits, waits on until its own claim lapses:
//   its reply, the one after, may come as late as that one came, and no
//   later query could take it meanwhile. So a controller that answers each
//   request later than the bound still answers the retries that follow, and
//   one that never answers a request leaves one retry unanswered at most:
//   that retry's claim lapses as its wait ends, and the next one is first.
// - Replies drawn along. A request may draw replies besides its answer
//   (servo on draws the deadman reply in teach mode, and only when it sends
//   the deadman request). It claims their kinds too, with its answer's; a
//   reply of them is taken by its claim for nobody: it ends no wait, the
//   request's own neither, whichever order the replies come in.
// - Values. A request that acts may ask for a value the reply reports
//   (servo on asks for 1, the deadman release for 0). Such a reply goes to
//   the oldest claim whose request asked for what it reports, ahead of
//   older claims that asked for something else (the release is not left
//   behind servo on's unanswered deadman request); one that reports a value
//   no claim asked for goes by request order, past the claims of requests
//   that only the value they asked for answers (the release: a deadman
//   reply that says 1, servo on's or a copy of it, ends no release). It
//   answers as well every other request that asked for that value, still
//   waits and was written before the reply arrived: they all asked for
//   the same thing, and a retry behind a request the controller ignored
//   sees its answer. The claims of those requests go with the answer: the
//   one the reply went to stands for the request the controller may have
//   ignored, and a claim left behind would take the next reply of the
//   kind, meant for a later request, and hold that one's call until its
//   own claim lapsed. The price: when no request was ignored, the reply of
//   such a request may still come, finds its claim gone and goes to the
//   next request of the kind that is out; it is what that one asked for
//   when it says the same value, and otherwise that call ends on a reply
//   that was not its own, as a reply later than the lapse does.
// - Keys. A reply that carries its request's key (Robot::replyCarriesKey)
//   answers only the claims on that key. A claim on such a word alone (any
//   key) is answered by any reply of the word; it and the keyed claims of
//   the word take turns, since either could take the other's reply.
#include "robot.h"
#include "tcpconnectmodule.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The claims of one facade. The reading thread hands each waking reply to
// takeReply; queries go through an OutstandingRequest.
class Robot::ClaimBook
{
public:
    using Clock = std::chrono::steady_clock;
    // What the book needs of its facade's link.
    struct LinkView {
        std::function<bool()> up;             // a frame can reach the controller
        std::function<quint64()> epoch;       // the connection now
        std::function<void()> readForReply;   // resume reading paused for the host
    };
    explicit ClaimBook(LinkView link);

    // On the reading thread, once the reply `word` has been stored: the
    // query whose claim is on it is answered (`copyOut` runs now, so it sees
    // this reply's values). `key` is the key the reply carries; null when it
    // carries one that cannot be read. True when a claim took the reply.
    // `reports`: the value the reply reports (null: none).
    // `readAt`: the read position of the reply (TcpConnectModule::
    // readPositionBeingDispatched); it answers only requests written before.
    bool takeReply(int word, const std::string* key, int pauseMs, const int* reports, qint64 readAt);
    // The link's question: does a query wait for `word` (-1: for anything)?
    bool awaited(int word);
    // Ends every wait begun before this call, unanswered: nothing can answer
    // once the link is stopped.
    void cancelAll();

private:
    friend class Robot::OutstandingRequest;

    // One query, shared by its claims: a claim outlives its query when the
    // reply is late, and then takes that reply for nobody.
    struct Ticket {
        // The kinds that answer first, then those only drawn along.
        std::vector<ReplyKind> kinds;
        std::size_t answering = 0;
        std::function<void()> copyOut;  // cleared when the query stops waiting
        int asks = Robot::kAsksNothing;  // the value its request asked for
        bool onlyAsked = false;          // only a reply that reports it answers
        bool waiting = true;
        bool answered = false;
        // Set as the system takes its request's first frame: a reply that
        // had arrived by then, read or not, came before the request went
        // out and answers none of its claims.
        TcpConnectModule::WriteMark written = TcpConnectModule::newWriteMark();
        // A reply went to a claim in front of one of its own while it
        // waited: its own reply, the next, may come as late as that one.
        bool overtaken = false;
        // The end of its wait (overtaken: its claim's lapse). A reply later
        // than that is no answer, even when the waiting thread has not yet
        // woken to see the time.
        Clock::time_point deadline{};
        // The earliest time the query may return after its reply.
        Clock::time_point resumeAt{};
    };
    struct Claim {
        std::shared_ptr<Ticket> ticket;
        quint64 order = 0;  // the order the claims were made in, across kinds
        quint64 epoch = 0;  // the connection the request went out on; 0 while it is sent
        Clock::time_point lapse;
        bool answers = true;  // false: a kind drawn along, whose reply ends no wait
    };

    static bool conflict(const ReplyKind& a, const ReplyKind& b);
    bool liveLocked(const Claim& claim, Clock::time_point now, quint64 epoch) const;
    // Live, and its request was written before the reply read at `readAt`:
    // that reply may answer it.
    bool answerableLocked(const Claim& claim, Clock::time_point now, quint64 epoch, qint64 readAt) const;
    // A live claim conflicts with one of `kinds`.
    bool claimedLocked(const std::vector<ReplyKind>& kinds, Clock::time_point now, quint64 epoch) const;
    // A query that came before `ticket` waits for a kind that conflicts.
    bool olderWaiterLocked(const Ticket* ticket) const;
    // Drops the claims that lapsed or belong to an earlier connection: keyed
    // kinds (any name a host may ask for) would pile up.
    void sweepLocked(Clock::time_point now, quint64 epoch);
    // Lines the claims of `ticket` up behind those on its kinds.
    void claimLocked(const std::shared_ptr<Ticket>& ticket, Clock::time_point lapse);
    // Drops the claims of `ticket`; true when one went.
    bool dropLocked(const std::shared_ptr<Ticket>& ticket);
    // Stamps the claims of `ticket` with the connection its request went
    // out on and their lapse.
    void stampLocked(const std::shared_ptr<Ticket>& ticket, quint64 epoch, Clock::time_point lapse);
    // The lines of claims a reply of `word` with `key` answers, each with
    // the claims no longer out dropped from its front (empty lines go).
    std::vector<std::deque<Claim>*> linesForReplyLocked(quint16 word, const std::string* key, Clock::time_point now,
                                                        quint64 epoch);
    // Where in `lines` the claim a reply goes to is: the oldest live claim
    // that asked for `reports`, else the oldest claim that takes any value.
    // False when none.
    bool pickLocked(const std::vector<std::deque<Claim>*>& lines, const int* reports, Clock::time_point now,
                    quint64 epoch, qint64 readAt, std::deque<Claim>*& line, std::size_t& index) const;
    static bool asked(const Ticket& ticket, const int* reports);
    // The reply answers the query of `ticket` when it still waits for it.
    // True when it did.
    static bool answerLocked(Ticket& ticket, Clock::time_point now, int pauseMs);

    LinkView link;
    // Held by a request that acts from its claims until its request is out:
    // requests of a kind go out in the order their claims were made. (A
    // send that runs a slot of its thread may lead to another request.)
    std::recursive_mutex sendOrder;
    std::mutex mutex;
    std::condition_variable changed;
    // The claims on each kind, in the order they were made.
    std::map<ReplyKind, std::deque<Claim>> claims;
    quint64 claimsMade = 0;
    std::list<const Ticket*> turnQueue;  // waiting for their turn, oldest first
    int queriesWaiting = 0;
    quint64 cancels = 0;
};

// One request and its reply, from the turn to the clean-up. Robot::
// awaitReplies and Robot::actAndAwaitReply run the steps in order:
// takeTurn, send, awaitReply.
class Robot::OutstandingRequest
{
public:
    enum class Urgency {
        Query,  // waits for its turn
        Acts,   // goes out at once
    };
    // `kinds` answer the request; `drawn` are replies it draws as well,
    // claimed with them and taken for nobody.
    OutstandingRequest(ClaimBook& book, const std::vector<ReplyKind>& kinds, const std::vector<ReplyKind>& drawn,
                       const std::function<void()>& copyOut, int timeoutMs, Urgency urgency,
                       int asks = Robot::kAsksNothing, bool onlyAsked = false);
    ~OutstandingRequest();
    OutstandingRequest(const OutstandingRequest&) = delete;
    OutstandingRequest& operator=(const OutstandingRequest&) = delete;

    // The turn and the claim. A query waits, oldest first, until no claim
    // is on its kinds and claims them; false when its bound has passed by
    // the time the turn comes (a bound of 0: when it does not come at the
    // first look), or the link was lost or stopped (nothing may be sent
    // then). A request that acts never waits: its claims line up behind
    // those on its kinds, and it is always let through.
    bool takeTurn();
    // Runs `send` and stamps the claims with the connection the request
    // went out on and their lapse. True when a frame of it went out; when
    // none did, its claims go at once (nothing will answer it).
    bool send(const std::function<void()>& sendRequest);
    // Waits, within the bound (or, overtaken, until its claims lapse), for
    // the reply; then the clean-up: claims of a lost connection go, a claim
    // whose reply is late stays to take it, and a reply that asked for a
    // pause is waited out. Runs copyOut when no reply did. True when the
    // request's own reply came.
    bool awaitReply();
    // Ends a request whose turn never came: copyOut, and the reason logged.
    bool giveUp();
    // Once awaitReply has returned: a frame of the request went out (a
    // query's request handed over but dropped because its call gave up
    // first did not).
    bool wentOut() const { return sent; }

private:
    using Clock = ClaimBook::Clock;
    ClaimBook& book;
    std::shared_ptr<ClaimBook::Ticket> ticket;
    const Urgency urgency;
    const int timeoutMs;
    const Clock::time_point deadline;
    const quint64 cancelMark;
    bool queued = false;    // in the book's turn queue
    bool counted = false;   // counted among the queries waiting
    bool claimed = false;   // holds its claims
    bool sent = false;
    bool droppedAtBound = false;  // its frame refused at the link's send bound
    bool linkLost = false;
    quint64 epoch = 0;
    Clock::time_point lapse{};  // of its claims, once its request is out
    // A request that acts holds the book's sendOrder from its claims until
    // its request is out.
    std::unique_lock<std::recursive_mutex> ordered;
    // A query's frames go out only while its call waits: closed as it ends
    // its wait (null for a request that acts, which always goes out).
    TcpConnectModule::WriteGate gate;

    // The wait is over unanswered: copyOut runs with the values held before.
    void endUnanswered();
    void leaveQueueLocked();
    void uncountLocked();
    Clock::duration lapseAfter() const;
};
