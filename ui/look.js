// The stored look (colour set and glass style), applied while the page's head is read, so
// the first paint already shows it. A classic script on purpose: the modules run only after
// the document is parsed, when the default look may have been drawn already. settings.js
// reads and writes the same two keys (qvl-theme, qvl-style) and keeps this in step.
(() => {
  const root = document.documentElement;
  try {
    const theme = localStorage.getItem('qvl-theme');
    root.setAttribute('data-theme', theme === null || theme === '' ? 'light' : theme);
    if (localStorage.getItem('qvl-style') === 'glass') root.setAttribute('data-style', 'glass');
  } catch {
    // No storage: the markup's own look, the light one.
  }
})();
