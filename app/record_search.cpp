#include "app/record_search.h"

#include "base/checked_count.h"
#include "base/failure.h"
#include "records/record_failures.h"

#include <QScopeGuard>

#include <cstdint>
#include <optional>

namespace {

// The texts the search writes, joined from their pieces with nothing added between them.
QString searchLine(const QString &caption, const QString &keyword)
{
    return caption + u' ' + keyword;
}

QString matchLine(const CheckedCount16 &count)
{
    return QStringLiteral("Number of Matches:  ") + count.text();
}

QString resultsQuestion(const CheckedCount16 &count)
{
    return QStringLiteral("There are ") + count.text() + QStringLiteral(" Results.  Do you want to see them?");
}

QString offer(const QString &first, const QString &last)
{
    return QStringLiteral("Account:  ") + first + u' ' + last + QStringLiteral(".  Is this what you are looking for?");
}

QString notFound(const QString &keyword, const QString &caption)
{
    return QStringLiteral("Sorry, ") + keyword + QStringLiteral(" could not be found under the criteria of ") + caption;
}

QString noMore(const QString &keyword)
{
    return QStringLiteral("Sorry there are no more entries that match ") + keyword + QStringLiteral(" to examine ");
}

class Search {
public:
    Search(Recordset &rs, MessageBox &messages, StatusLines &status, const SearchRequest &request)
        : rs_(rs)
        , messages_(messages)
        , status_(status)
        , request_(request)
    {
    }

    void run()
    {
        for (std::size_t i = 0; i < kFieldCount; ++i) {
            if (request_.criterion != request_.captions[i])
                continue;
            searchField(i);
        }
    }

private:
    bool pastTheEnd() const { return rs_.atEnd(); }

    // Counting pass. The first move also stores an entry being added or edited. It asks the user
    // nothing, so the book is looked at afresh once, as it starts. Nothing paints while it runs,
    // so the panel is written once, as the last match counted would leave it, however the pass
    // ends (an overflowing count or a failed read ends it early).
    void countMatches(const QString &caption)
    {
        const auto showCount = qScopeGuard([&] {
            if (matchCount_.value() == 0)
                return;
            status_.clear();
            status_.printLine(searchLine(caption, request_.keyword));
            status_.printLine(matchLine(matchCount_));
        });
        const UnbrokenWalk walk(rs_);
        rs_.moveLast();
        rs_.moveFirst();
        rs_.passMatches(field_, *keyword_, [&] { matchCount_.increment(); });
    }

    // Moves on to the next matching entry, or past the last; true when it found one. Nothing is
    // asked from one question to the next match, so the book is looked at afresh once, as the
    // stretch starts, and a change another copy made while a question was open shows in it.
    bool moveToMatch()
    {
        const UnbrokenWalk walk(rs_);
        rs_.moveToMatch(field_, *keyword_);
        return !pastTheEnd();
    }

    void searchField(std::size_t i)
    {
        const QString &caption = request_.captions[i];
        field_ = i;
        keyword_.emplace(request_.keyword);

        countMatches(caption);

        if (messages_.show(resultsQuestion(matchCount_), MessageBox::Buttons::YesNo, QStringLiteral("See Results?"))
            != MessageBox::Answer::Yes)
            return;

        // Offering pass: stops at each match until the user accepts one.
        rs_.moveLast();
        rs_.moveFirst();
        while (accepted_ == 0 && moveToMatch()) {
            offerCount_.increment();
            const QString prompt = offer(request_.shownText(0), request_.shownText(1));
            if (messages_.show(prompt, MessageBox::Buttons::YesNo, QStringLiteral("Results"))
                == MessageBox::Answer::Yes)
                accepted_ = 1;
            else
                rs_.moveNext();
        }

        if (offerCount_.value() == 0) {
            messages_.show(notFound(request_.keyword, caption), MessageBox::Buttons::Ok);
            rs_.moveLast();
        }
        if (rs_.atEnd())
            messages_.show(noMore(request_.keyword), MessageBox::Buttons::Ok, QString());
    }

    Recordset &rs_;
    MessageBox &messages_;
    StatusLines &status_;
    const SearchRequest &request_;

    std::size_t field_ = 0;
    std::optional<SearchKeyword> keyword_;
    CheckedCount16 matchCount_{QStringLiteral("matching entries")};
    CheckedCount16 offerCount_{QStringLiteral("offered entries")};
    std::uint8_t accepted_ = 0;
};

} // namespace

void searchRecords(Recordset &rs, MessageBox &messages, StatusLines &status, const SearchRequest &request)
{
    try {
        Search(rs, messages, status, request).run();
    } catch (const Failure &failure) {
        rethrowPrefixed(failure, QStringLiteral("The search stopped. "));
    }
}
