/*
 * Shows the user guide as a dialog, with a list of topics on the left and the chosen page on the
 * right. The English pages stand as constants, and TOPICS() pairs each with its title, so a row of
 * the list is also the index of its page. Choosing a row, by hand or through open_topic, fires the
 * list's signal; show_topic then translates the page, puts the style sheet in front and sets the
 * result as HTML. The constructor therefore has to connect that signal before it selects the first
 * row.
 */
#include "help.h"

#include "theme.h"
#include "userdata.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

// Used twice: by the Website button, and by show_topic, which puts it where a page says @SITE.
// Keeping the address out of the pages means that it can change without touching the texts the
// translations are looked up by.
const QString SITE = QStringLiteral("https://kestrune.example/plotmere");

namespace {

// Fills the theme's colours into a style text. The parameter is a copy, so the caller's text stays
// as it was, and replace() swaps each occurrence of a mark, matching case. Only CSS goes through
// here; the pages take their colours from its rules and hold no colour marks of their own.
QString coloured(QString text)
{
    // The three passes run one after the other over the same string. A colour value must therefore
    // not contain a later mark, and no mark may begin with another one: beside a mark named
    // @GOLDEN, this pass would leave the value of GOLD followed by the letters EN.
    text.replace(QLatin1String("@GOLD"), QLatin1String(GOLD));
    text.replace(QLatin1String("@TEXT"), QLatin1String(TEXT));
    text.replace(QLatin1String("@MUTED"), QLatin1String(MUTED));
    return text;
}

// The guide's pages and titles are built before a catalogue can be installed,
// and the language may change while the program runs: the tables hold the
// English texts, and the dialog translates them as it shows them.
const char* const START = QT_TRANSLATE_NOOP("HelpDialog", R"(
<h1>Welcome to Kestrune Plotmere</h1>
<p>Plotmere is where you plan your film before anything is generated. Each scene keeps its pictures
(backgrounds, characters, assets, reference shots) right next to the prompt for that shot, and one click copies
the prompt with a numbered list of its pictures, ready for your image or video generator.</p>
<h2>Your first five minutes</h2>
<ol>
<li>Drop your pictures into <b>Unsorted</b>, the tray along the bottom: single files, whole folders with their
sub-folders, or pictures dragged out of a web page. Or press <span class="key">Add pictures</span>.</li>
<li>Sort them: drag each one onto a scene in the list, onto the <b>main picture</b> box, or into one of the open
scene's rows (<i>Backgrounds</i>, <i>Assets</i>, <i>Characters</i>, <i>Anything else</i>).</li>
<li>Keep pictures you use again and again (locations, character reference sheets, props) in the <b>library</b> on
the right. A click on a library picture drops it into the open scene.</li>
<li>Write the shot's prompt in the <b>prompt</b> box.</li>
<li>Press <span class="key">Copy prompt + pictures</span> and paste into your generator.</li>
</ol>
<h2>Nothing to save</h2>
<p>The board saves itself a moment after every change. Made a mistake? <span class="key">Ctrl+Z</span> undoes it.</p>
<h2>Your files are safe</h2>
<p>Pictures are only linked where they are on your disk. Plotmere never copies, moves or deletes them, and never
gives them another name.</p>
<p class="muted">Pick a topic on the left. The guide is always there: the <b>Help</b> button at the top right, or
<span class="key">F1</span>.</p>
)");

// As on the other pages, the whole literal, with its line breaks and the one right after the
// opening bracket, is the key that tr() looks up. Changing a single character here leaves an
// existing translation without a match, and the page then shows in English until the catalogue is
// updated. The raw literal lets class="key" stand unescaped, but it ends at the first closing
// bracket that is directly followed by a double quote, so the text must not contain that pair.
const char* const WINDOW = QT_TRANSLATE_NOOP("HelpDialog", R"(
<h1>The window</h1>
<table>
<tr><td><b>Left: Scenes</b></td><td>Every scene and its parts: Scene 1 with parts 1a to 1e, Scene 2 with 2a to 2e.
Drop pictures onto a scene in this list to file them there. <span class="key">+ Scene</span> adds the next scene,
<span class="key">+ Sub-scene</span> adds a part to the selected one, <span class="key">Up</span> /
<span class="key">Down</span> reorder, and <span class="key">Delete</span> takes the scene off the board and never
touches a picture file.</td></tr>
<tr><td><b>Centre: the open scene</b></td><td>Its name, the <i>SCENES</i> and <i>PARTS</i> bars, the main picture,
<i>Notes</i>, the prompt box with its three copy buttons, and below them the sub-scene cards and one picture row per
library area.</td></tr>
<tr><td><b>Right: Library</b></td><td>One tab per area (Backgrounds, Assets, Characters and any you add) for pictures
used in many scenes, with a search box on top.</td></tr>
<tr><td><b>Bottom: Unsorted</b></td><td>Where everything lands before it is sorted.</td></tr>
</table>
<p>Drag the dividers between the panels to give any of them more room; the layout is remembered.</p>
<p>Double-click any picture to see it big. <span class="key">Left</span> and <span class="key">Right</span> step
through the pictures, <span class="key">Esc</span> closes.</p>
)");

// The sample labels alternate digits and letters as they go deeper: scene 1, its part 1a, then
// 1a1, then 1a1a. The page also promises that a new part goes at the end, so that labels stay as
// they are; a change to where parts are added has to change this sentence too.
const char* const SCENES = QT_TRANSLATE_NOOP("HelpDialog", R"(
<h1>Scenes and parts</h1>
<p>A scene is a place or moment of your film. Its parts (1a, 1b, 1c ...) are the shots inside it, and a part can
have parts of its own, to any depth (1a1, 1a1a ...).</p>
<h2>The two bars under the scene name</h2>
<ul>
<li><i>SCENES</i> shows every numbered scene. Click one to open it; <span class="key">+ Scene</span> adds the
next.</li>
<li><i>PARTS OF SCENE n</i> shows the scene and all its parts. Click one to open it; <span class="key">+ part</span>
adds another. A new part always goes at the end, so no label ever changes.</li>
<li>Right-click any scene or part button to open it, name it, add a part inside it or close it.</li>
<li>The <span class="key">Cards</span> button shows or hides the sub-scene cards: one thumbnail per part of the
open scene. A picture dropped on a card is filed in that part.</li>
</ul>
<h2>Every scene and part has</h2>
<ul>
<li>a <b>main picture</b>: the shot itself, or the frame you want to reach;</li>
<li><b>Notes</b>;</li>
<li>a <b>prompt</b> for the generator;</li>
<li>one row per library area plus <i>Anything else</i>, each holding any number of pictures.</li>
</ul>
)");

// The table gives the rule by where a picture comes from and then by where it lands: out of
// Unsorted it moves, out of the library it is copied, and out of a scene it moves unless Ctrl is
// held. This is text only and enforces nothing, so a change to dropping has to be carried over
// here and into the Ctrl + drag row of KEYS.
const char* const SORTING = QT_TRANSLATE_NOOP("HelpDialog", R"(
<h1>Sorting pictures</h1>
<h2>Getting pictures in</h2>
<p>Drag files or whole folders from Explorer, or drag pictures out of a web page. Web pictures have no file of their
own, so they are saved into the board's <code>media</code> folder. The <span class="key">Add pictures...</span> and
<span class="key">Add a folder...</span> buttons do the same without dragging.</p>
<h2>Where a dragged picture goes</h2>
<table>
<tr><td><b>Out of Unsorted</b></td><td>it moves.</td></tr>
<tr><td><b>Out of a scene</b></td><td>it moves; hold <span class="key">Ctrl</span> to copy it instead.</td></tr>
<tr><td><b>Out of the library</b></td><td>it always copies: the library keeps its own.</td></tr>
<tr><td><b>Onto a scene, part button or card</b></td><td>it becomes the main picture when there is none, otherwise it
joins <i>Anything else</i>.</td></tr>
<tr><td><b>Onto one of the scene's rows</b></td><td>it goes into that row.</td></tr>
<tr><td><b>Onto the main-picture box</b></td><td>it becomes the main picture; the old one drops into <i>Anything
else</i>.</td></tr>
<tr><td><b>Within the same row</b></td><td>it only changes the order.</td></tr>
</table>
<h2>Taking pictures off</h2>
<p>Select a picture and press <span class="key">Delete</span>, or choose <i>Remove from here</i> on its right-click
menu. This only takes it off that spot; the file is never touched.</p>
<p>You can also drag pictures out into a browser's upload box, an editor or a folder. Dragging out always
copies.</p>
)");

// The three built-in areas are named here and also in START, WINDOW and PROMPTS, so renaming one
// means editing all four pages. The Ctrl+click rule stands a second time in KEYS.
const char* const LIBRARY = QT_TRANSLATE_NOOP("HelpDialog", R"(
<h1>The library</h1>
<p>The library holds the pictures you use again and again: a recurring location, a character's reference sheets, a
ship, a prop. Keeping them in one place keeps your film consistent from shot to shot.</p>
<ul>
<li>A click adds a library picture to the matching row of the open scene. A background clicked into a scene that has
no main picture becomes its main picture.</li>
<li><span class="key">Ctrl</span>+click selects without adding.</li>
<li>Dragging a library picture copies it.</li>
<li>The search box at the top filters the library.</li>
</ul>
<h2>Areas</h2>
<p>Backgrounds, Assets and Characters are built in. <span class="key">+ Area</span> adds more: Creatures, Props,
Ships, Costumes, whatever your film needs. Every scene gets a row for each area.</p>
<p>Right-click a tab to rename or remove an area. Removing an area never loses a picture: its library pictures go
back to Unsorted, and the scenes' pictures of that area move to <i>Anything else</i>.</p>
)");

// The sample list shows that numbers run on without gaps. The shot has no picture under
// Backgrounds, so after the main picture as 1 the Assets picture is 2 and the Characters picture
// is 3. The @Image marks reach the reader as written, because show_topic replaces only @SITE in a
// page and coloured() is not run on it.
const char* const PROMPTS = QT_TRANSLATE_NOOP("HelpDialog", R"(
<h1>Handing a shot to your generator</h1>
<table>
<tr><td><span class="key">Copy prompt</span></td><td>only the prompt text.</td></tr>
<tr><td><span class="key">Copy prompt + pictures</span></td><td>the prompt, then every picture of the shot, numbered
and labelled.</td></tr>
<tr><td><span class="key">Copy pictures</span></td><td>the picture files themselves, in the same order, ready to paste
into an upload box or a folder.</td></tr>
</table>
<p>For example:</p>
<p><code>Wide shot at dusk, the couch alone in the clearing, the hero walks in from the left.</code><br><br>
<code>@Image 1  clearing plate (main picture)</code><br>
<code>@Image 2  couch (Assets)</code><br>
<code>@Image 3  hero front view (Characters)</code></p>
<p>The order is always: the main picture, then Backgrounds, Assets, Characters, your own areas, then <i>Anything
else</i>. Upload the pictures in that order and the <code>@Image</code> numbers match what the generator sees. A
picture whose file is gone is marked <code>[FILE MISSING]</code>.</p>
<h2>Tips that make AI shots come out better</h2>
<ul>
<li>Get the still right before you animate it.</li>
<li>Give every picture a job: say in the prompt what each <code>@Image</code> is for.</li>
<li>Use every angle you have: more reference pictures of a character keep the face and costume steadier. Keep them
all in that character's library tab.</li>
<li>One board per film or episode, scenes in story order.</li>
</ul>
<h2>Prompts inside generated pictures</h2>
<p>Many image generators write the prompt into the picture files they make. Plotmere reads it: point at such a
picture to see the start of its prompt, and the viewer shows it under the picture's name. Right-click the picture and
choose <span class="key">Use its prompt</span> to put it into the open scene's prompt;
<span class="key">Ctrl+Z</span> takes it back. When Plotmere cannot tell for sure which text is the prompt, it
shows none rather than a wrong one.</p>
)");

// The sample file names follow the order that PROMPTS lays down: 01 is the main picture, and 02 is
// from Assets when the shot has nothing under Backgrounds. A change to that order touches both
// pages. The signs listed for the CSV file need no escaping, as none of them means anything to
// HTML between tags.
const char* const EXPORT = QT_TRANSLATE_NOOP("HelpDialog", R"(
<h1>Export scene pack</h1>
<p><span class="key">Export scene pack</span> (<span class="key">Ctrl+E</span>) copies the open scene's pictures into
a folder you choose, numbered in the order of the prompt list (<code>01_main_...</code>,
<code>02_assets_...</code>), together with a <code>notes.txt</code>, a <code>prompt.txt</code> and a sub-folder for
every part that has something in it.</p>
<p>Use it to hand a scene to someone, to upload a shot's references all at once, or to keep a record of what went
into a shot.</p>
<p class="muted">Exporting copies. Your pictures themselves stay where they are.</p>
<h2>Shot list</h2>
<p><span class="key">Export shot list...</span> in the <span class="key">Board</span> menu of the toolbar writes the
whole board as one table, a row for every scene and part with its title, notes, prompt, main picture and its
pictures by name: as a CSV file for a spreadsheet, or as a Markdown page that shows the main pictures. A main picture
whose file is missing is marked. Paths are written relative to the list, so the list and the pictures can move
together. Text that a spreadsheet would take for a formula (a note starting with <code>-</code>, <code>=</code>,
<code>+</code> or <code>@</code>) starts with an apostrophe in the CSV file, which spreadsheets do not show. It goes
into the board's <code>exports</code> folder unless you choose another.</p>
<h2>From scripts</h2>
<p>The program <code>plotmere-tool</code> does some of this without the window, for scripts and render farms: it
checks a board, writes the shot list, exports a scene pack, finds moved pictures and prints a picture's prompt.
<code>plotmere-tool --help</code> lists its commands.</p>
)");

// The three sample durations are the same length at 24 frames a second: 2.5 seconds times 24 is 60
// frames, and 00:00:02:12 is 2 times 24 plus 12, again 60. Keep them equal when changing one, so
// that a reader can compare the notations. The keys in the table work while the film plays and are
// listed here, not in KEYS, as Space and the arrow keys have other uses there.
const char* const TIMING = QT_TRANSLATE_NOOP("HelpDialog", R"(
<h1>Timing and playing</h1>
<p>Every shot lasts a while: type it in the box beside the scene's title, as seconds (<code>2.5</code>), frames
(<code>60f</code>) or a timecode (<code>00:00:02:12</code>), and choose beside it how durations are shown. A shot
left empty lasts the board's default, three seconds unless the board says otherwise. A scene with parts lasts as
long as its parts together, so its box only shows the sum. The scene list gives every entry's duration at its right
and the board's running time above it.</p>
<p><span class="key">Play</span> (<span class="key">F5</span>, or <span class="key">Space</span> in the scene list)
plays the board as a film from the open scene: each shot's main picture for its duration, one after the other. A shot
without a main picture shows its label, title and notes instead.</p>
<table>
<tr><td><span class="key">Space</span></td><td>Pause, or play on</td></tr>
<tr><td><span class="key">Left</span> / <span class="key">Right</span></td><td>The previous or next shot</td></tr>
<tr><td><span class="key">Home</span> / <span class="key">End</span></td><td>The first or last shot</td></tr>
<tr><td><span class="key">I</span></td><td>Hide or show the shot's name and the timecodes</td></tr>
<tr><td><span class="key">F11</span></td><td>Fill the screen</td></tr>
<tr><td><span class="key">Esc</span></td><td>Stop, and open the scene that was playing</td></tr>
</table>
<h2>A sound track</h2>
<p>Music, dialogue or a temp track plays under the film: choose it with <span class="key">Sound track...</span> in
the <span class="key">Board</span> menu, or drop a sound file on <span class="key">Play</span>. It starts, pauses
and jumps with the pictures. The line above the scene list says how long it lasts; when the film runs longer, it says
where the track ends, and a gold line marks that shot in the list. <span class="key">Fit durations to the sound
track</span> stretches or shortens every shot by the same proportion so that the film lasts as long as the track
(one step to undo).</p>
<h2>Handing the cut on</h2>
<p><span class="key">Export animatic video...</span> (Board menu) writes the film as an MP4 video: each shot's picture
fitted to the frame for its duration, the sound track under it, and, if you like, each shot's label and timecode
burned into the picture. The video is made while you go on working; <span class="key">Cancel</span> stops it, and a
cancelled or failed export leaves no file behind.</p>
<p><span class="key">Export for an editing program...</span> writes the same cut for an editor: an MLT project
(Shotcut, Kdenlive), a CMX3600 EDL or an OpenTimelineIO file. Each shot is one clip of its own length in whole frames,
named by its label and title, with its notes as a marker; a shot without a picture gets a slate picture written into
a folder beside the file.</p>
<h2>On paper</h2>
<p><span class="key">Export storyboard PDF...</span> and <span class="key">Print...</span>
(<span class="key">Ctrl+P</span>, Board menu) lay the shots out on pages for the crew, with a preview beside the
choices: how many shots a page and whether the text goes under or beside each picture, the paper and its
orientation, what the text holds (notes, prompt, duration, the pictures of the rows), which scenes, the font size
and the sheet's title. No word is ever cut: a shot with long notes gets more room, and its own pages if it needs
them. The choices are remembered for next time. The PDF opens with a bookmark for each scene, and carries the
sheet's title and the author you give in its document information. A picture that cannot be placed (missing,
unreadable, or too large to decode) prints as a marked frame, and the dialog lists it once the PDF is written.</p>
)");

// The conflict marks are written as entities, seven &lt; for the opening line and seven &gt; for
// the closing one, since a bare < would be read as the start of a tag and the text after it could
// vanish from the page. The backslashes in the Windows paths stand single because the literal is
// raw; in an ordinary literal each would have to be doubled. The title of this page is quoted in
// TROUBLE.
const char* const BOARDS = QT_TRANSLATE_NOOP("HelpDialog", R"(
<h1>Boards, saving and undo</h1>
<p>A board is one folder with a <code>board.json</code> file in it. Keep one board per film or episode. Boards are
stored in <code>Documents\Kestrune Plotmere</code>.</p>
<table>
<tr><td><span class="key">New board</span></td><td><span class="key">Ctrl+Shift+N</span>; asks for a name.</td></tr>
<tr><td><span class="key">Open board</span></td><td><span class="key">Ctrl+O</span>; asks for a board's folder.</td></tr>
<tr><td><span class="key">Open board folder</span></td><td>shows the board's folder in Explorer.</td></tr>
</table>
<h2>Saving</h2>
<p>There is no save button. The board saves itself a moment after every change, and when the program closes. The
previous save stays on disk as <code>board.json.bak</code>; if the board file is ever damaged, it is replaced by the
backup automatically and you are told.</p>
<p>Nothing that was on disk is thrown away on the way. A damaged board file is kept beside the board as
<code>board.json.corrupt-</code> followed by the date and time. If <code>board.json</code> itself has gone missing
(a sync program or a mistaken delete), the board comes back from <code>board.json.bak</code> and you are told. If the
file holds parts that cannot be used (for example after editing it by hand), Plotmere repairs them, tells you where
they were, and keeps the file as it was as <code>board.json.before-repair-</code> followed by the date and time. These
copies are never replaced or deleted by Plotmere: delete them yourself once you no longer need them.</p>
<p>When the computer logs out or shuts down, Plotmere saves before it ends. If that save fails, the board is
written beside <code>board.json</code> as <code>board.json.unsaved-</code> followed by the date and time, or, when
the board's folder cannot be written, into the <code>unsaved</code> folder inside
<code>%LOCALAPPDATA%\Kestrune_Plotmere</code>; <code>error.log</code> there says where it went.</p>
<h2>One board in two places</h2>
<p>Opening a board that is open in another Plotmere window asks first: open it anyway, or open it read-only, where
nothing you do is saved. If <code>board.json</code> was changed by another window, program or computer (a synced
folder, for example) since this window last saved it, Plotmere never writes over it: it merges the two. Changes to
different scenes, fields and lists are all kept, and so is every scene and picture either side added; the status
bar says "Merged changes made elsewhere", and one <span class="key">Ctrl+Z</span> undoes the merge. When both
changed the same field, a list shows each such field with both values and what to keep: both texts (marked with
<code>&lt;&lt;&lt;&lt;&lt;&lt;&lt; ours</code> and <code>&gt;&gt;&gt;&gt;&gt;&gt;&gt; theirs</code> lines, to tidy
up later), this window's or the other. When <code>board.json</code> no longer holds a board, this window's board is
saved beside it as <code>board.json.conflict-</code> followed by the date and time, and you choose which version to
go on with. The other version stays on disk: in the conflict file when you open the other one, or as
<code>board.json.other-</code> followed by the date and time when you keep yours. Copies that a sync program makes
of its own are left alone. A board kept in git merges the same way; the README says how to set it up.</p>
<p>To bring in the changes of such a copy (a sync program's <code>board.sync-conflict-...json</code> or
<code>board (conflicted copy ...).json</code>, a <code>board.json.orig</code>, or one of Plotmere's own copies), choose
<b>Board &gt; Merge a copy of this board...</b> and pick the file. The merge works as above, against the earlier
version the copy was made from: Plotmere keeps the version each board was last read or saved as when its window
lets go of it. When the merge would take out of your board scenes or pictures that the copy no longer has, Plotmere
lists them and asks first; answering No keeps them and merges the rest. Without such a version the merge only adds,
so what the copy removed stays. One
<span class="key">Ctrl+Z</span> undoes the merge; the copy itself is left as it was, to delete when you are
done.</p>
<h2>Undo</h2>
<p><span class="key">Ctrl+Z</span> undoes and <span class="key">Ctrl+Y</span> redoes the last 100 changes of the open
board, until the program closes or another board is opened. While you type in a text box,
<span class="key">Ctrl+Z</span> undoes the typing instead: click a picture first to undo board changes.</p>
<h2>Moving a board to another PC</h2>
<p>Pictures are linked by their full path, so another computer shows them only where they sit at the same place.
<span class="key">Export scene pack</span> takes the pictures along.</p>
<p>When the pictures were carried along in a folder of their own, choose <span class="key">Find missing
pictures...</span> in the <span class="key">Board</span> menu of the toolbar on the other computer and pick that
folder: Plotmere finds them there again by name.</p>
)");

// Several of these shortcuts are also named in the running text of other pages, for example Ctrl+E
// in EXPORT, Ctrl+O and Ctrl+Shift+N in BOARDS, and F1 in START. A key that changes has to be
// changed in each of those places, and then in the translations of each page as well.
const char* const KEYS = QT_TRANSLATE_NOOP("HelpDialog", R"(
<h1>Keyboard shortcuts</h1>
<table>
<tr><td><span class="key">F1</span></td><td>This guide</td></tr>
<tr><td><span class="key">Ctrl+Z</span></td><td>Undo</td></tr>
<tr><td><span class="key">Ctrl+Y</span> or <span class="key">Ctrl+Shift+Z</span></td><td>Redo</td></tr>
<tr><td><span class="key">Ctrl+O</span></td><td>Open board</td></tr>
<tr><td><span class="key">Ctrl+Shift+N</span></td><td>New board</td></tr>
<tr><td><span class="key">Ctrl+E</span></td><td>Export scene pack</td></tr>
<tr><td><span class="key">Delete</span></td><td>Take the selected pictures off that spot</td></tr>
<tr><td><span class="key">Ctrl</span> + drag</td><td>Copy a picture out of a scene instead of moving it</td></tr>
<tr><td><span class="key">Ctrl</span> + click</td><td>In the library: select without adding to the scene</td></tr>
<tr><td><span class="key">Double-click</span></td><td>View a picture big; <span class="key">Left</span> /
<span class="key">Right</span> step through, <span class="key">Esc</span> closes</td></tr>
</table>
<h2>Without a mouse</h2>
<table>
<tr><td><span class="key">Tab</span> / <span class="key">Shift+Tab</span></td><td>Move through the window: the scene
list, the open scene from its title down to its rows, the library, Unsorted</td></tr>
<tr><td><span class="key">Ctrl+1</span></td><td>Go to the scene list; the arrow keys open the scenes</td></tr>
<tr><td><span class="key">Ctrl+2</span></td><td>Go to the open scene's title, then <span class="key">Tab</span> to its
notes and prompt</td></tr>
<tr><td><span class="key">Ctrl+3</span></td><td>Go to the pictures of the library's open area</td></tr>
<tr><td><span class="key">Ctrl+4</span></td><td>Go to Unsorted</td></tr>
<tr><td><span class="key">Enter</span> or <span class="key">Space</span></td><td>On a picture or the main picture:
view it big; on an empty main picture: choose a file</td></tr>
<tr><td><span class="key">Menu</span> or <span class="key">Shift+F10</span></td><td>A picture's menu: add it to the
open scene, make it the main picture, send it to the library...</td></tr>
</table>
)");

// This page holds the guide's one link, with @SITE as its target. The mark is part of the text to
// translate, so a translation has to carry it over unchanged, or show_topic finds nothing to
// replace and the link leads nowhere. The page also sends the reader to "Boards, saving and undo"
// by name: that wording has to match the title in TOPICS(), in English and in each translation.
const char* const TROUBLE = QT_TRANSLATE_NOOP("HelpDialog", R"(
<h1>Troubleshooting</h1>
<h2>A picture shows as missing</h2>
<p>Its file was moved, deleted or given another name outside Plotmere. Drop the picture in again from its new place.
Nothing else on the board is affected.</p>
<p>When whole folders moved (a folder renamed, another drive letter, another computer), right-click a missing
picture, or open the <span class="key">Board</span> menu of the toolbar, and choose <span class="key">Find missing
pictures...</span>. Pick the folder the pictures are in now: every missing picture found under it, in any
sub-folder, is linked again, all in one step that <span class="key">Ctrl+Z</span> undoes. The pictures that were not
found are listed, so you can copy the list.</p>
<p>Generators and cameras give the same names to files in every folder, so a name alone proves little. Plotmere
noted each picture's size and date when you added it: only a file of the same size is taken, one with the same date
as well comes first, and then the one whose folders match the old ones best. A picture whose name now differs only in
capital letters or in how its accents are stored is found too. When two files fit equally well, Plotmere does not
guess: the picture stays missing and the list shows both files under it (and files of its name whose size is
different), so you can drop in the right one yourself.</p>
<h2>"Windows protected your PC" when starting it</h2>
<p>Windows shows this for new programs that have no paid code-signing certificate. Click <i>More info</i>, then
<i>Run anyway</i>. You only need to do this once.</p>
<h2>Something went wrong</h2>
<p>A message box explains what happened, and the details go to
<code>%LOCALAPPDATA%\Kestrune_Plotmere\error.log</code>. Your board is saved automatically. That file is the thing to
send along with a problem report.</p>
<h2>"Could not save" in the status bar</h2>
<p>The disk refused the save, and the message says why: the disk is full, it is read-only, or you may not change the
board's folder. Your changes stay in the window, and the board saves itself at your next change once the cause is
gone (free some space, for example). The board file on disk stays as it was at the last good save.</p>
<h2>"Board folder missing"</h2>
<p>The board's folder was moved, renamed or deleted while the board was open. Plotmere does not make it again by
itself; it offers to save the board in a folder you choose, and opens it from there from then on.</p>
<h2>"Board restored from backup" or "Board repaired"</h2>
<p>The board file was missing, damaged or held parts that could not be used. The message names the copy of the old
file that was kept beside the board (see <i>Boards, saving and undo</i>). Check the board; if something is missing,
that copy still holds it.</p>
<h2>Thumbnails look wrong or old</h2>
<p>Close Plotmere and delete the folder <code>%LOCALAPPDATA%\Kestrune_Plotmere\thumbs</code>. It is only a cache and
is rebuilt as pictures are shown.</p>
<p class="muted">Plotmere is free, from <a href="@SITE">Kestrune</a>, where updates are posted.</p>
)");

} // namespace

// Put in front of each page by show_topic, since setHtml replaces the whole document and its
// styles with it. The colours are filled in once, when this constant is initialised, so a later
// change of colour would not reach it. The classes key and muted are the ones the pages use in
// their tags; renaming one here without the pages would drop its look silently. The td rule
// repeats the text style of p and li because the pages write text straight into table cells.
const QString CSS = coloured(QStringLiteral(
    "<style>"
    "h1 { color: @GOLD; font-size: 17pt; margin: 0 0 8px 0; }"
    "h2 { color: @GOLD; font-size: 12pt; margin: 16px 0 6px 0; }"
    "p, li, td { color: @TEXT; font-size: 10.5pt; line-height: 145%; }"
    ".muted { color: @MUTED; }"
    ".key { color: @GOLD; font-weight: 700; }"
    "code { color: @GOLD; font-family: \"Consolas\", \"Courier New\", monospace; }"
    "table { border-collapse: collapse; }"
    "td { padding: 4px 12px 4px 0; vertical-align: top; }"
    "a { color: @GOLD; }"
    "</style>"));

// The table behind the list: an entry's position is its row number, from 0 for "Start here" to 10
// for "Troubleshooting". The constructor and open_topic take such numbers, so putting a page in
// the middle shifts the number of each page after it, and callers that pass fixed numbers would
// open the wrong one. New pages are least trouble at the end.
const std::vector<std::pair<QString, QString>>& TOPICS()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. Titles are marked for translation right here; the pages were marked where they are
    // defined. QT_TRANSLATE_NOOP hands back the English text unchanged, and its context has to be
    // the one that the dialog's tr() searches.
    static const std::vector<std::pair<QString, QString>> topics = {
        {QString::fromUtf8(QT_TRANSLATE_NOOP("HelpDialog", "Start here")), QString::fromUtf8(START)},
        {QString::fromUtf8(QT_TRANSLATE_NOOP("HelpDialog", "The window")), QString::fromUtf8(WINDOW)},
        {QString::fromUtf8(QT_TRANSLATE_NOOP("HelpDialog", "Scenes and parts")), QString::fromUtf8(SCENES)},
        {QString::fromUtf8(QT_TRANSLATE_NOOP("HelpDialog", "Sorting pictures")), QString::fromUtf8(SORTING)},
        {QString::fromUtf8(QT_TRANSLATE_NOOP("HelpDialog", "Library and areas")), QString::fromUtf8(LIBRARY)},
        {QString::fromUtf8(QT_TRANSLATE_NOOP("HelpDialog", "Prompts and generators")), QString::fromUtf8(PROMPTS)},
        {QString::fromUtf8(QT_TRANSLATE_NOOP("HelpDialog", "Export scene pack")), QString::fromUtf8(EXPORT)},
        {QString::fromUtf8(QT_TRANSLATE_NOOP("HelpDialog", "Timing and playing")), QString::fromUtf8(TIMING)},
        {QString::fromUtf8(QT_TRANSLATE_NOOP("HelpDialog", "Boards, saving and undo")), QString::fromUtf8(BOARDS)},
        {QString::fromUtf8(QT_TRANSLATE_NOOP("HelpDialog", "Keyboard shortcuts")), QString::fromUtf8(KEYS)},
        {QString::fromUtf8(QT_TRANSLATE_NOOP("HelpDialog", "Troubleshooting")), QString::fromUtf8(TROUBLE)},
    };
    return topics;
}

// Builds the widgets, restores the check box and opens the page numbered by topic. settings may be
// null: the dialog then works as usual but starts with the box clear and stores nothing. The
// pointer is used again at each toggle of the box, long after this constructor has returned.
HelpDialog::HelpDialog(QWidget* parent, QSettings* settings, int topic) : QDialog(parent), settings_(settings)
{
    setWindowTitle(tr("Kestrune Plotmere - Help"));
    // Only the size to start with. The list keeps its 210 pixels when the window is resized, and
    // the page takes up the change.
    resize(980, 680);

    topics = new QListWidget;
    topics->setFixedWidth(210);
    topics->setAccessibleName(tr("Help topics"));
    // Rows are added in the order of the table, which is what lets show_topic use a row as an
    // index. The list must not be sorted or filtered without storing that index separately. Titles
    // are translated at this point, once for the life of the dialog, while a page is translated
    // each time it is shown.
    for (const auto& [title, text] : TOPICS())
        topics->addItem(tr(title.toUtf8().constData()));

    page = new QTextBrowser;
    // With both settings off, a click on a link only emits anchorClicked, and the handler below
    // hands the address to the desktop. Left to itself, the browser widget would try to load the
    // address as its next document, in place of the guide page.
    page->setOpenLinks(false);
    page->setOpenExternalLinks(false);
    // This is the padding of the widget around the document. The look of the text itself comes
    // from CSS, which is part of the HTML.
    page->setStyleSheet(QStringLiteral("QTextBrowser { padding: 14px 18px; }"));
    page->setAccessibleName(tr("Help page"));
    connect(page, &QTextBrowser::anchorClicked, this, [](const QUrl& url) { QDesktopServices::openUrl(url); });
    // The only route by which a page gets shown. The signal also reports row -1 when no row is
    // current, which show_topic ignores.
    connect(topics, &QListWidget::currentRowChanged, this, [this](int row) { show_topic(row); });

    auto* body = new QHBoxLayout;
    body->addWidget(topics);
    // The stretch of 1 gives the page the spare width, as the list has none.
    body->addWidget(page, 1);

    show_on_start = new QCheckBox(tr("Show this guide when Plotmere starts"));
    auto* website = new QPushButton(tr("Website"));
    auto* close = new QPushButton(tr("Close"));
    // A style sheet can pick out the button as #accent; the name does nothing by itself.
    close->setObjectName(QStringLiteral("accent"));
    auto* footer = new QHBoxLayout;
    footer->addWidget(show_on_start);
    footer->addStretch();
    footer->addWidget(website);
    footer->addWidget(close);

    // The widgets above were made without a parent. Adding both rows to this layout, which belongs
    // to the dialog, makes them the dialog's children, so they are deleted along with it. A widget
    // left out of the rows would neither appear here nor be freed.
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body, 1);
    layout->addLayout(footer);

    // Set before the signal is connected, so restoring the stored choice does not write it
    // straight back to the settings.
    show_on_start->setChecked(_flag(QStringLiteral("help_on_start"), false));
    // Stored at once, without waiting for the dialog to close, under the same key that is read
    // above. The two spellings have to stay the same.
    connect(show_on_start, &QCheckBox::toggled, this, [this](bool on) {
        if (settings_)
            settings_->setValue(QStringLiteral("help_on_start"), on);
    });
    connect(website, &QPushButton::clicked, this, [] { QDesktopServices::openUrl(QUrl(SITE)); });
    connect(close, &QPushButton::clicked, this, &QDialog::close);

    // Comes last, because the connection made above is what turns the selection into a page. A
    // number without a row in the list matches no topic, so no page is set by this call.
    topics->setCurrentRow(topic);
}

// Goes through the list instead of calling show_topic, so the highlighted title and the page
// cannot drift apart. If the row is already current, the list emits no signal: the page is not
// loaded again and keeps its scroll position.
void HelpDialog::open_topic(int row)
{
    topics->setCurrentRow(row);
}

// Fetches the English page, translates it and shows it from its top. Because the translation is
// looked up on each call, a page chosen after a change of language appears in the new one.
void HelpDialog::show_topic(int row)
{
    // The table's size is turned into an int so that -1 compares as a negative number; compared as
    // unsigned it would become a huge value. Past this check the cast back to an index is sound.
    if (row < 0 || row >= static_cast<int>(TOPICS().size()))
        return;
    const QString source = TOPICS()[static_cast<std::size_t>(row)].second;
    // The order matters. The lookup needs the page with @SITE still in it, as that is the text the
    // catalogue knows, so the address goes in after tr(). The replacement applies to the
    // translated page alone, before CSS is joined in front. The pieces are joined with + and not
    // filled in with arg(), so per cent signs such as those in %LOCALAPPDATA% and 145% stay plain
    // text.
    page->setHtml(CSS + tr(source.toUtf8().constData()).replace(QLatin1String("@SITE"), SITE));
    // Otherwise a page opened after scrolling down a long one could start part of the way down.
    page->verticalScrollBar()->setValue(0);
}

// Reads a yes-or-no setting and gives fallback when there is no settings object. QSettings can
// hand a stored bool back as text, depending on its storage, so reading the value is left to
// setting_flag, which is also given the fallback.
bool HelpDialog::_flag(const QString& key, bool fallback) const
{
    return settings_ ? setting_flag(settings_->value(key), fallback) : fallback;
}

// Escape closes the dialog through close(), the same way as the Close button, so both pass through
// the close event. QDialog on its own would answer Escape with reject(). Other keys that reach the
// dialog keep their usual meaning.
void HelpDialog::keyPressEvent(QKeyEvent* event)
{
    // Only the key is compared, so Escape pressed together with Shift or Ctrl closes the dialog
    // too.
    if (event->key() == Qt::Key_Escape) {
        close();
        event->accept();
        return;
    }
    // Needed for the rest of the keyboard handling, such as Enter pressing the default button.
    QDialog::keyPressEvent(event);
}
