#include "app/GuiWindowPlacement.h"

#include "app/Settings.h"
#include "app/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

void RestoreWindowPlacement(QWidget *window, const Settings &s)
{
    if (window == nullptr)
        return;
    QScreen *screen = window->screen();
    if (screen == nullptr)
        screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return; // no display at all: leave the window where Qt put it

    const PlacementResult placement = ComputeWindowPlacement(s, screen->availableGeometry());
    // A top-level widget's geometry is its client area, as the stored values are.
    window->setGeometry(placement.clientRect);
    if (placement.maximize)
        window->setWindowState(window->windowState() | Qt::WindowMaximized);
}

void SaveWindowPlacement(QWidget *window, Settings &s)
{
    if (window == nullptr)
        return;
    const Qt::WindowStates states = window->windowState();
    QString state;
    if (states.testFlag(Qt::WindowMinimized))
        state = QStringLiteral("wsMinimized");
    else if (states.testAnyFlags(Qt::WindowMaximized | Qt::WindowFullScreen))
        state = QStringLiteral("wsMaximized");
    else
        state = QStringLiteral("wsNormal");

    // A maximised window's geometry() is the screen; the rectangle to come back
    // to is its normal geometry.
    const bool maximized = states.testAnyFlags(Qt::WindowMaximized | Qt::WindowFullScreen);
    const QRect rect = maximized ? window->normalGeometry() : window->geometry();
    RecordWindowPlacement(s, rect, state);
}
