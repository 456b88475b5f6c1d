// The form's controls as the program uses them: the page's elements, named
// as the controls are, and the browser's clipboard and window.
mergeInto(LibraryManager.library, {
  // The log is one editable text (contenteditable, plain text only) whose
  // lines lie in blocks of rows, and the blocks in groups, the newest first
  // in each, so that a press touches one small block in one small group. A
  // row goes in as a text node of its own at the top of the newest block: no
  // text the user typed is edited (their undo history points into its text
  // nodes). A full block the user has not edited is then made one text
  // node, which holds its rows in a hundredth of the nodes. The blocks and
  // groups out of view are skipped by content-visibility (zelk4u1.css).
  $memoBlockRows: 100,
  $memoGroupBlocks: 32,
  $memoNewest: {group: null, block: null, blocks: 0, rows: 0, edited: false},
  memoClear__deps: ['$memoNewest', '$memoCaret'],
  memoClear: function () {
    document.getElementById('meReportData').replaceChildren();
    memoNewest.group = memoNewest.block = null;
    memoCaret = null;
  },

  // The line goes in above the rest, the caret at the start of the line
  // below it. At the top the new line comes into view; scrolled down, the
  // view stays on the lines being read. Where the view is comes from its
  // scroll events: reading scrollTop here would lay the log out at every
  // step.
  $memoScrolledFromTop: false,
  memoInsertTop__deps: ['$memoScrolledFromTop', '$memoBlockRows', '$memoGroupBlocks', '$memoNewest',
                        '$memoHasNoText', '$memoJoinRows', '$memoPutCaret', '$memoKeepCaret',
                        '$memoDropPlaceholder', '$memoRefuseStaleRedo', '$memoRowSinceUndo'],
  memoInsertTop: function (line) {
    var memo = document.getElementById('meReportData');
    if (!memo.onscroll) {
      memo.onscroll = function () { memoScrolledFromTop = memo.scrollTop > 0; };
      memoKeepCaret(memo);
      memoDropPlaceholder(memo);
      memoRefuseStaleRedo(memo);
    }
    memoRowSinceUndo = true;
    var text = UTF8ToString(line);
    var heightBefore = memoScrolledFromTop ? memo.scrollHeight : 0;
    var newest = memoNewest;
    // Emptied by the user, the log may still hold what the browser keeps an
    // empty line open with (a <br>, in blocks): the row takes its place.
    if (memo.firstChild !== null && memoHasNoText(memo)) {
      memo.replaceChildren();
      newest.group = newest.block = null;
    }
    var group = memo.firstChild;
    var groupIsNewest = group !== null && group === newest.group;
    var block = groupIsNewest ? group.firstChild : null;
    if (block !== null && block === newest.block && newest.rows < memoBlockRows && block.firstChild) {
      var row = document.createTextNode(text + '\n');
      block.insertBefore(row, block.firstChild);
      ++newest.rows;
      memoPutCaret(memo, row, row.length);
    } else {
      if (newest.block !== null && !newest.edited && memo.contains(newest.block))
        memoJoinRows(newest.block);
      var below = block || group;
      // To a screen reader the log is one text, its blocks and groups no
      // objects of their own (Chromium hands each one laid out on as a
      // section otherwise), and the text breaks its lines where the log
      // does: every row ends with its line break, a block's last too (which
      // opens no line of its own), but for the log's last row.
      var part = function () {
        var div = document.createElement('div');
        div.setAttribute('role', 'none');
        return div;
      };
      newest.edited = false;
      newest.block = part();
      newest.block.textContent = below === null ? text : text + '\n';
      newest.rows = 1;
      if (groupIsNewest && newest.blocks < memoGroupBlocks) {
        group.insertBefore(newest.block, block);
        ++newest.blocks;
      } else {
        newest.group = part();
        newest.group.append(newest.block);
        newest.blocks = 1;
        memo.insertBefore(newest.group, group);
      }
      if (below === null)
        memoPutCaret(memo, newest.block.firstChild, text.length);
      else
        memoPutCaret(memo, below, 0);
    }
    if (memoScrolledFromTop)
      memo.scrollTop += memo.scrollHeight - heightBefore;
  },

  // The block's rows as one text node, the kept caret where it was in them.
  $memoJoinRows__deps: ['$memoCaret'],
  $memoJoinRows: function (block) {
    var offsetIn = function (node, offset) {
      if (node.parentNode !== block)
        return null;
      for (var before = node.previousSibling; before !== null; before = before.previousSibling)
        offset += before.length;
      return offset;
    };
    var start = memoCaret && offsetIn(memoCaret.startContainer, memoCaret.startOffset);
    var end = memoCaret && offsetIn(memoCaret.endContainer, memoCaret.endOffset);
    block.replaceChildren(block.textContent);
    if (start !== null && end !== null) {
      memoCaret.setStart(block.firstChild, start);
      memoCaret.setEnd(block.firstChild, end);
    }
  },

  // Whether the log shows one empty line alone, as an empty text field does:
  // it holds no character but what the browser keeps that line open with (a
  // <br>, or a line break, that ends its block). Soon known in a log of rows.
  $memoHasNoText: function (memo) {
    var walker = document.createTreeWalker(memo, NodeFilter.SHOW_TEXT | NodeFilter.SHOW_ELEMENT);
    var placeholders = 0;
    for (var node; (node = walker.nextNode()) !== null;) {
      var isText = node.nodeType === Node.TEXT_NODE;
      if ((isText && node.length === 0) || !(isText || node.nodeName === 'BR'))
        continue;
      var next = node.nextSibling;
      var endsBlock = next === null || (next.nodeType === Node.ELEMENT_NODE && next.nodeName !== 'BR');
      if (!endsBlock || (isText && node.data !== '\n') || ++placeholders > 1)
        return false;
    }
    return true;
  },

  // Where the caret is when the log next takes the focus from the keyboard
  // or a script, as a text control keeps its selection while it has no
  // focus: where the user left it, or where the last row put it. The
  // document has one selection, and setting it in the log would take the
  // focus there, so while the log has no focus the caret is kept here, as a
  // range that follows the log's changes. A click puts the caret where it
  // points, after the focus has come.
  $memoCaret: null,
  $memoPointed: false,
  $memoPutCaret__deps: ['$memoCaret'],
  $memoPutCaret: function (memo, node, offset) {
    // One range, moved: the document updates every live range at each change.
    memoCaret = memoCaret || document.createRange();
    memoCaret.setStart(node, offset);
    memoCaret.collapse(true);
    if (document.activeElement === memo)
      getSelection().setBaseAndExtent(node, offset, node, offset);
  },
  // A selection made backwards (Shift+Left) comes back backwards: its anchor
  // at the range's end.
  $memoCaretBackward: false,
  $memoKeepCaret__deps: ['$memoCaret', '$memoPointed', '$memoNewest', '$memoCaretBackward'],
  $memoKeepCaret: function (memo) {
    // An edit that reaches into the newest block keeps its rows' nodes.
    memo.addEventListener('beforeinput', function (event) {
      var block = memoNewest.block;
      var ranges = event.getTargetRanges();
      if (ranges.length === 0 && getSelection().rangeCount > 0)
        ranges = [getSelection().getRangeAt(0)];
      ranges.forEach(function (range) {
        var reaches = document.createRange();
        reaches.setStart(range.startContainer, range.startOffset);
        reaches.setEnd(range.endContainer, range.endOffset);
        if (block !== null && reaches.intersectsNode(block))
          memoNewest.edited = true;
      });
    });
    memo.addEventListener('pointerdown', function () { memoPointed = true; });
    memo.addEventListener('focus', function () {
      if (!memoPointed && memoCaret !== null && memo.contains(memoCaret.startContainer)) {
        if (memoCaretBackward && !memoCaret.collapsed)
          getSelection().setBaseAndExtent(memoCaret.endContainer, memoCaret.endOffset,
                                          memoCaret.startContainer, memoCaret.startOffset);
        else
          getSelection().setBaseAndExtent(memoCaret.startContainer, memoCaret.startOffset,
                                          memoCaret.endContainer, memoCaret.endOffset);
      }
      memoPointed = false;
    });
    memo.addEventListener('blur', function () {
      var selection = getSelection();
      if (selection.rangeCount > 0 && memo.contains(selection.anchorNode)) {
        var range = selection.getRangeAt(0);
        memoCaret = memoCaret || document.createRange();
        memoCaret.setStart(range.startContainer, range.startOffset);
        memoCaret.setEnd(range.endContainer, range.endOffset);
        memoCaretBackward = selection.anchorNode !== range.startContainer
          || selection.anchorOffset !== range.startOffset;
      }
      memoPointed = false;
    });
  },

  // Text put in place of a selection that runs from a block into text
  // outside the blocks (where an edit unwrapped them) comes, in Chromium,
  // after the <br> it keeps the emptied block's line open with: an empty
  // line above the new text, which a text field does not have. A line break
  // the user types or pastes is a "\n" in this log (plain text only), so a
  // <br> before text at the start of its block is that placeholder.
  // Redoing that edit brings the <br> back, so every edit is looked at; only
  // the caret's block, so that an edit costs the same in a long log. Typed
  // text Chromium leaves with the caret one character short of its end, as
  // if the <br> were one of its characters: the caret goes after it.
  $memoDropPlaceholder: function (memo) {
    var inserted = null;
    memo.addEventListener('beforeinput', function (event) {
      inserted = event.inputType === 'insertText' ? event.data : null;
    });
    memo.addEventListener('input', function () {
      var caret = getSelection().focusNode;
      if (caret === null || !memo.contains(caret))
        return;
      var block = caret.nodeType === Node.ELEMENT_NODE ? caret : caret.parentNode;
      var first = block.firstChild;
      if (first === null || first.nodeName !== 'BR' || first.nextSibling === null
          || first.nextSibling.nodeType !== Node.TEXT_NODE)
        return;
      first.remove();
      var text = block.firstChild;
      if (inserted && text.nodeType === Node.TEXT_NODE && text.data.startsWith(inserted))
        getSelection().collapse(text, inserted.length);
    });
  },

  // A redo after a row came would put the undone edit back at places the
  // row has moved, over the rows (Chromium); a text field forgets its redo
  // at each row, and so does the log.
  $memoRowSinceUndo: false,
  $memoRefuseStaleRedo__deps: ['$memoRowSinceUndo'],
  $memoRefuseStaleRedo: function (memo) {
    memo.addEventListener('beforeinput', function (event) {
      if (event.inputType === 'historyRedo' && memoRowSinceUndo)
        event.preventDefault();
      else if (event.inputType === 'historyUndo')
        memoRowSinceUndo = false;
    });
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
    document.getElementById('meReportData').contentEditable = 'false';
    form.inert = true;
    var ended = document.getElementById('ended');
    ended.hidden = false;
    ended.focus();
  },
});
