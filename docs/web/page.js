// What every page of the site does once its text is shown:
// - a code block, a table or any other box that scrolls sideways at this width can be focused, so
//   that it scrolls from the keyboard too; one that fits is no stop for Tab;
// - the site's service worker is registered, so that the site opens without a network later;
// - on a guide, the terminal's scripts (data-scripts) are loaded once the text is on the screen,
//   in their order; when one does not arrive, the page says so.
"use strict";

(function () {
  const self = document.currentScript;
  const worker = new URL("../service-worker.js", self.src);

  // The program cannot run (`why`, a sentence): the page says so and what to do, and shows no
  // control that would do nothing. docs/web/terminal.js says so too, through this.
  function runFailed(
    why = "The terminal could not start: one of this page's scripts did not arrive.",
  ) {
    document.getElementById("run-status").textContent =
      `${why} Reload the page to try again; the guide below shows the run as text.`;
    for (const dead of document.querySelectorAll("#terminal, .run-bar, #run-bytes"))
      dead.hidden = true;
  }
  window.runFailed = runFailed;
  const terminalFailed = () => runFailed();

  // After the next frame has been painted: the timeout's task comes after the frame's rendering.
  function afterPaint(then) {
    requestAnimationFrame(() => setTimeout(then, 0));
  }

  function loadTerminal(sources) {
    sources.forEach((source, at) => {
      const script = document.createElement("script");
      script.src = source;
      script.async = false; // run in order, each once the ones before it have
      if (at === sources.length - 1) {
        script.onload = () => {
          if (!window.programRun) terminalFailed();
        };
        script.onerror = terminalFailed;
      }
      document.head.append(script);
    });
  }

  function focusableScrollers() {
    for (const box of document.querySelectorAll("main pre, main div.table, main .frame")) {
      const scrolls = box.scrollWidth > box.clientWidth + 1;
      if (scrolls && !box.hasAttribute("tabindex")) {
        box.tabIndex = 0;
        box.dataset.scrolls = "";
      } else if (!scrolls && box.dataset.scrolls !== undefined) {
        box.removeAttribute("tabindex");
        delete box.dataset.scrolls;
      }
    }
  }

  let waiting = false;
  function later() {
    if (!waiting) {
      waiting = true;
      requestAnimationFrame(() => {
        waiting = false;
        focusableScrollers();
      });
    }
  }

  focusableScrollers();
  window.addEventListener("resize", later);
  // The byte-for-byte view of a run fills and shows later: it is measured again then.
  const bytes = document.getElementById("run-bytes");
  if (bytes) {
    new MutationObserver(later).observe(bytes, {
      childList: true,
      attributes: true,
      attributeFilter: ["hidden"],
    });
  }

  if (self.dataset.scripts) {
    afterPaint(() => loadTerminal(self.dataset.scripts.split(" ")));
  }

  window.addEventListener("load", () => {
    if ("serviceWorker" in navigator && window.isSecureContext) {
      navigator.serviceWorker.register(worker).catch(() => {
        // Without it the site works as before, only not offline.
      });
    }
  });
})();
