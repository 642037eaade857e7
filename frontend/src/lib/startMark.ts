// The page's timeline for the start-up bench (performance marks named "pelmor:NAME", read by the
// shell's probe): imported first by the entry, so this runs before the modules the page is built of.
performance.mark("pelmor:script-start");
