// Runs before the first paint, ahead of the page's own script: the colour scheme the page will
// use (the user's stored choice, else the system's), so the login card's frame shown until the
// script has run is drawn in it.
(function () {
  var stored = null;
  try {
    stored = window.localStorage.getItem("mantine-color-scheme-value");
  } catch (e) {
    stored = null;
  }
  var dark = window.matchMedia && window.matchMedia("(prefers-color-scheme: dark)").matches;
  var scheme = stored === "light" || stored === "dark" ? stored : dark ? "dark" : "light";
  document.documentElement.setAttribute("data-mantine-color-scheme", scheme);
})();
