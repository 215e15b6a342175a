// The space view's selected snapshot, kept beside its source: the last reply
// of solar_state cut to the displayed time and sent as "cv-solar-data" after
// every poll and every change of what is displayed, whether or not a panel
// draws. The dashboard chooses the displayed time; it, the scene and the other
// panels read what is sent. It polls while the view is open and shown.
import { finite } from '../../shared/guards.js';
import { PULSE_VISIBLE, SOLAR_VIEW, listen } from '../../shared/events.js';
import { createSnapshotSource } from './snapshot-source.js';

// With no chooser (before the dashboard is built, after it is gone): the live feeds.
const liveChoice = () => ({ time: Date.now() / 1000, live: true, standIn: null, illustrativeCmes: true });

// invoke: returns the bridge's invoke function, or null outside the program.
// shown: whether the program shows the section at first; pageShown(): whether
// the page is in view (the caller polls on its return with poll()). clock and
// publish go to the source; queue defers a send to the end of the task.
export function createSelectedSnapshot({ invoke, shown = true, pageShown = () => true, clock, publish, queue = queueMicrotask }) {
  let native = shown;
  let choice = liveChoice;
  let queued = false;
  let disposed = false;
  const polled = new Set();
  const visible = () => native && pageShown();
  const source = createSnapshotSource({
    invoke,
    visible,
    clock,
    publish,
    changed(usable) {
      for (const heard of polled) heard(usable);
      changed();
    },
  });

  function send() {
    queued = false;
    if (!disposed) source.publish(source.select(choice()));
  }

  // One send at the end of the task, however many changes it made.
  function changed() {
    if (queued || disposed) return;
    queued = true;
    queue(send);
  }

  const unlisten = [
    listen(SOLAR_VIEW, (e) => source.setActive(finite(e.detail) && e.detail > 0.1)),
    listen(PULSE_VISIBLE, (e) => {
      native = e.detail !== false;
      if (native) source.poll();
    }),
  ];
  changed();

  return {
    // chooser() gives { time, live, standIn, illustrativeCmes } of the displayed
    // time; the returned function gives the choice back to the live feeds.
    choose(chooser) {
      choice = chooser;
      changed();
      return () => {
        if (choice !== chooser) return;
        choice = liveChoice;
        changed();
      };
    },
    // The chooser's displayed time, storm or simulation moved.
    changed,
    poll: () => source.poll(),
    // heard(usable) after every poll, before its send; returns its remover.
    polled(heard) {
      polled.add(heard);
      return () => polled.delete(heard);
    },
    active: () => source.active(),
    // Whether polls go on: the view open, the section and the page shown.
    running: () => source.active() && visible(),
    dispose() {
      disposed = true;
      for (const remove of unlisten) remove();
      polled.clear();
      source.setActive(false);
    },
  };
}
