// The form's controls as the program uses them: the page's elements, named
// as the controls are, and the browser's clipboard and window.
mergeInto(LibraryManager.library, {
  memoClear: function () {
    document.getElementById('meReportData').value = '';
  },

  // The line goes in above the rest, the caret at the start of the line
  // below it. At the top the new line comes into view; scrolled down, the
  // view stays on the lines being read. Where the view is comes from its
  // scroll events: reading scrollTop here would lay the whole log out
  // again at every step.
  $memoScrolledFromTop: false,
  memoInsertTop__deps: ['$memoScrolledFromTop'],
  memoInsertTop: function (line) {
    var memo = document.getElementById('meReportData');
    if (!memo.onscroll)
      memo.onscroll = function () { memoScrolledFromTop = memo.scrollTop > 0; };
    var text = UTF8ToString(line) + (memo.value ? '\n' : '');
    var heightBefore = memoScrolledFromTop ? memo.scrollHeight : 0;
    memo.setRangeText(text, 0, 0, 'end');
    if (memoScrolledFromTop)
      memo.scrollTop += memo.scrollHeight - heightBefore;
  },

  memoScrollToTop: function () {
    document.getElementById('meReportData').scrollTop = 0;
  },

  // A screen reader speaks the live region's new text once it has said what
  // it is saying.
  spokenSetText: function (text) {
    document.getElementById('laYearSpoken').textContent = UTF8ToString(text);
  },

  headingSetText: function (text) {
    document.getElementById('laMemoColHeadings').textContent = UTF8ToString(text);
  },

  // Replaces whatever the clipboard held with the text alone. Where the page
  // is not in a secure context (a plain http server) the Clipboard API is
  // missing, and the browser's copy command carries the text instead. A
  // clipboard that refuses keeps what it had.
  clipboardSetText: function (text) {
    var address = UTF8ToString(text);
    if (navigator.clipboard) {
      navigator.clipboard.writeText(address).catch(function () {});
      return;
    }
    document.addEventListener('copy', function (event) {
      event.clipboardData.setData('text/plain', address);
      event.preventDefault();
    }, {once: true});
    document.execCommand('copy');
  },

  // Once the user has stepped a year or typed in the log, leaving the page
  // (a reload, back, closing the tab) asks the browser's own question first.
  $leavingAsks: function (event) {
    event.preventDefault();
    event.returnValue = '';
  },
  formAskBeforeLeavingOnceChanged__deps: ['$leavingAsks'],
  formAskBeforeLeavingOnceChanged: function () {
    function changed() { window.addEventListener('beforeunload', leavingAsks); }
    document.getElementById('buDoYear').addEventListener('click', changed, {once: true});
    document.getElementById('zelk4f1').addEventListener('input', changed, {once: true});
  },

  // Quit, the user's own choice, asks nothing. A browser closes a page that
  // a script opened, and a tab whose history is this page alone (a file
  // opened by a double-click, a link opened in a new tab). Any other page
  // ends the run itself: the controls stop, and it says how to start again.
  formClose__deps: ['$leavingAsks'],
  formClose: function () {
    window.removeEventListener('beforeunload', leavingAsks);
    window.close();
    if (window.closed)
      return;
    var form = document.getElementById('zelk4f1');
    form.querySelectorAll('button').forEach(function (button) { button.disabled = true; });
    document.getElementById('meReportData').readOnly = true;
    form.inert = true;
    var ended = document.getElementById('ended');
    ended.hidden = false;
    ended.focus();
  },
});
