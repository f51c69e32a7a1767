#pragma once

#include <QElapsedTimer>
#include <QWidget>

#include <memory>

namespace Ui {
class Wait;
}

// The small wait window of long operations: a task title, a message and a
// step gauge.
class TWait : public QWidget
{
    Q_OBJECT

public:
    // Width of the gauge's track, which the cursor fills at the last step.
    static constexpr int GaugeWidth = 251;

    explicit TWait(QWidget *parent = nullptr);
    ~TWait() override;

    void setTask(const QString &task);
    void setMessage(const QString &msg);
    // Sets the number of steps and goes back to step 0.
    void setSteps(int steps);
    void setStep(int step);
    // Takes a step: the message shows what now runs.
    void step(const QString &msg);
    // Takes a step told in the title rather than the message.
    void stepTask(const QString &task);
    void showGauge(bool visible);

    int step() const { return m_step; }
    int steps() const { return m_steps; }
    // trunc(step / steps x GaugeWidth), kept within the track.
    static int cursorWidth(int step, int steps);

    // Places the window in the middle of the screen's available area.
    void centreInWorkArea();
    // Places the window in the middle of another window.
    void centreOn(const QWidget *owner);

    // Progress told by a core routine as (count, position): position 0 shows
    // the window with count steps, in the middle of owner (or of the screen
    // when there is none); later positions move the gauge, repainted at most
    // every 50 ms and at the last step, since a repaint per row would cost
    // more than the work itself.
    void progress(int count, int position, const QWidget *owner);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void updateGauge();

    std::unique_ptr<Ui::Wait> m_ui;
    int m_step = 0;
    int m_steps = 0;
    QElapsedTimer m_sinceRepaint;
};
