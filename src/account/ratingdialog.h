#pragma once

#include "accountenvironment.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

// The speed rating sheet's state: the previous rating preselected once it
// has loaded, and a tap on a star sends that rating at once. Success closes
// the sheet (closeRequested) and thanks the user; a failure keeps the sheet
// and the tapped stars.
class RatingDialog : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    /// The page item the messages belong to.
    Q_PROPERTY(QObject *view MEMBER m_view NOTIFY viewChanged)
    /// The selected number of stars; 0 for none.
    Q_PROPERTY(int stars READ stars NOTIFY changed)
    Q_PROPERTY(bool submitting READ submitting NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
public:
    explicit RatingDialog(QObject *parent = nullptr);

    void setEnvironment(AccountEnvironment environment) { m_env = std::move(environment); }

    int stars() const { return m_stars; }
    bool submitting() const { return m_submitting; }
    bool loading() const { return m_loading; }

    QCoro::Task<> loadPreviousRating();
    QCoro::Task<> submitRating(int stars);
    Q_INVOKABLE void startLoading() { loadPreviousRating(); }
    Q_INVOKABLE void rate(int stars) { submitRating(stars); }

signals:
    void viewChanged();
    void changed();
    // The rating was stored: the sheet closes.
    void closeRequested();

private:
    QPointer<QObject> m_view;
    AccountEnvironment m_env;
    int m_stars = 0;
    bool m_submitting = false;
    bool m_loading = true;
};
