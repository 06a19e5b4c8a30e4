// What every page of the site does once its text is shown:
// - a code block, a table or any other box that scrolls sideways at this width can be focused, so
//   that it scrolls from the keyboard too; one that fits is no stop for Tab;
// - the site's service worker is registered, so that the site opens without a network later;
// - a guide whose terminal did not start (its script did not arrive) says so.
"use strict";

(function () {
  const worker = new URL("../service-worker.js", document.currentScript.src);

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
    new MutationObserver(later).observe(bytes, { childList: true, attributes: true, attributeFilter: ["hidden"] });
  }

  window.addEventListener("load", () => {
    const status = document.getElementById("run-status");
    if (status && !window.programRun) {
      status.textContent = "The terminal could not start: one of this page's scripts did not arrive. " +
        "Reload the page to try again; the guide below shows the run as text.";
      for (const dead of document.querySelectorAll("#terminal, .run-bar")) dead.hidden = true;
    }
    if ("serviceWorker" in navigator && window.isSecureContext) {
      navigator.serviceWorker.register(worker).catch(() => {
        // Without it the site works as before, only not offline.
      });
    }
  });
})();
