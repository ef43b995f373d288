#pragma once

#include <QString>

namespace tikora {

// What an engine hands back when it could not do what it was asked: the one
// way an engine reports an error it does not show itself. The caller shows
// it: a window through the operator (Operator::showProblem), the command line
// on its error stream, with an exit status by its kind.
struct Problem
{
    enum class Kind {
        Failed,  // it was tried and did not work (a database or device said no)
        Refused, // the request is not usable (a value out of range, a duplicate): nothing was tried
    };
    int number = 0; // the error's number where it has one (database errors)
    QString text;
    Kind kind = Kind::Failed;

    static Problem refused(const QString& text) { return {0, text, Kind::Refused}; }
    static Problem failed(const QString& text, int number = 0) { return {number, text, Kind::Failed}; }
};

} // namespace tikora
