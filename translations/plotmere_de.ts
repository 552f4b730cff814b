<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>AnimaticDialog</name>
    <message>
        <source>Export animatic video</source>
        <translation>Animatic-Video exportieren</translation>
    </message>
    <message>
        <source>Choose...</source>
        <translation>Auswählen...</translation>
    </message>
    <message>
        <source>Save as</source>
        <translation>Speichern unter</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Größe</translation>
    </message>
    <message>
        <source>Burn in each shot&apos;s label and timecode</source>
        <translation>Nummer und Timecode jeder Einstellung einblenden</translation>
    </message>
    <message>
        <source>%1 shot(s), %2 at %3 frames a second%4</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>, with the sound track %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export</source>
        <translation>Exportieren</translation>
    </message>
    <message>
        <source>MP4 video (*.mp4)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot make the folder %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The video could not be made: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancelling...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Frame %1 of %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Written to %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancelled: nothing was written.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>Board</name>
    <message>
        <source>%1 was changed by another window, program or computer; this board was saved as %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The board folder %1 no longer exists: it was moved, renamed or deleted</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot create the folder %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The board&apos;s media folder leads out of the board folder, so new pictures go into %1 instead</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot find a folder inside %1 to keep new pictures in</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is a folder, not a board file. Move it out of the way to open this board.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is a pipe, a socket or a device, not a board file. Move it out of the way to open this board.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the file is not valid UTF-8 text</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the file holds a NUL byte</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>board.json does not hold a board</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>board.json cannot be read (%1) and there is no usable board.json.bak</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Another program is still saving %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot save %1: it is %2 now, not a file. Move it out of the way; the board is kept until then.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>a folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>a pipe, a socket or a device</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 (given twice; the last one was kept)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>pictures (%1 that nothing on the board uses; the next save drops them)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scene </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add scene</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add part</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete scene</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Move scene</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Rename picture</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add pictures</source>
        <translation>Bilder hinzufügen</translation>
    </message>
    <message>
        <source>Copy pictures</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Move pictures</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove pictures</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Set main picture</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clear main picture</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add area</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Rename area</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove area</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unsorted</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> (main picture)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot write %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Find missing pictures</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>BoardSession</name>
    <message>
        <source>this board is open read-only here, because another window has it open</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>BoardView</name>
    <message>
        <source>Picture file could not be read (the file exists):
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Picture file not found:
</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Dialogs</name>
    <message>
        <source>%1 already exists. Replace it?</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>FileOps</name>
    <message>
        <source>%1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot force %1 to the disk: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot copy %1 to %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot write %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the disk is full</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the disk quota of this user is used up</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the disk is read-only</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>permission denied (this user may not change it)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it does not exist (was the folder moved, renamed or deleted?)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the file is too large for this disk</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the disk reported a read or write error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>a folder is in the way</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>something of that name is in the way</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot make %1 writable</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot keep the file time of %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot rename %1 to %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot write %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot force %1 to the disk</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot force the folder %1 to the disk</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot read %1: it is not a file but %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>a folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>a pipe, a socket or a device</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot read %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot read %1: it is %2 MB, more than the %3 MB a board file can be</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot read %1: it grew past the %2 MB a board file can be</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot read %1: it is not a file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot read %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot write %1: %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot force %1 to the disk.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>HelpDialog</name>
    <message>
        <source>
&lt;h1&gt;Welcome to Kestrune Plotmere&lt;/h1&gt;
&lt;p&gt;Plotmere is where you plan your film before anything is generated. Each scene keeps its pictures
(backgrounds, characters, assets, reference shots) right next to the prompt for that shot, and one click copies
the prompt with a numbered list of its pictures, ready for your image or video generator.&lt;/p&gt;
&lt;h2&gt;Your first five minutes&lt;/h2&gt;
&lt;ol&gt;
&lt;li&gt;Drop your pictures into &lt;b&gt;Unsorted&lt;/b&gt;, the tray along the bottom: single files, whole folders with their
sub-folders, or pictures dragged out of a web page. Or press &lt;span class=&quot;key&quot;&gt;Add pictures&lt;/span&gt;.&lt;/li&gt;
&lt;li&gt;Sort them: drag each one onto a scene in the list, onto the &lt;b&gt;main picture&lt;/b&gt; box, or into one of the open
scene&apos;s rows (&lt;i&gt;Backgrounds&lt;/i&gt;, &lt;i&gt;Assets&lt;/i&gt;, &lt;i&gt;Characters&lt;/i&gt;, &lt;i&gt;Anything else&lt;/i&gt;).&lt;/li&gt;
&lt;li&gt;Keep pictures you use again and again (locations, character reference sheets, props) in the &lt;b&gt;library&lt;/b&gt; on
the right. A click on a library picture drops it into the open scene.&lt;/li&gt;
&lt;li&gt;Write the shot&apos;s prompt in the &lt;b&gt;prompt&lt;/b&gt; box.&lt;/li&gt;
&lt;li&gt;Press &lt;span class=&quot;key&quot;&gt;Copy prompt + pictures&lt;/span&gt; and paste into your generator.&lt;/li&gt;
&lt;/ol&gt;
&lt;h2&gt;Nothing to save&lt;/h2&gt;
&lt;p&gt;The board saves itself a moment after every change. Made a mistake? &lt;span class=&quot;key&quot;&gt;Ctrl+Z&lt;/span&gt; undoes it.&lt;/p&gt;
&lt;h2&gt;Your files are safe&lt;/h2&gt;
&lt;p&gt;Pictures are only linked where they are on your disk. Plotmere never copies, moves or deletes them, and never
gives them another name.&lt;/p&gt;
&lt;p class=&quot;muted&quot;&gt;Pick a topic on the left. The guide is always there: the &lt;b&gt;Help&lt;/b&gt; button at the top right, or
&lt;span class=&quot;key&quot;&gt;F1&lt;/span&gt;.&lt;/p&gt;
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>
&lt;h1&gt;The window&lt;/h1&gt;
&lt;table&gt;
&lt;tr&gt;&lt;td&gt;&lt;b&gt;Left: Scenes&lt;/b&gt;&lt;/td&gt;&lt;td&gt;Every scene and its parts: Scene 1 with parts 1a to 1e, Scene 2 with 2a to 2e.
Drop pictures onto a scene in this list to file them there. &lt;span class=&quot;key&quot;&gt;+ Scene&lt;/span&gt; adds the next scene,
&lt;span class=&quot;key&quot;&gt;+ Sub-scene&lt;/span&gt; adds a part to the selected one, &lt;span class=&quot;key&quot;&gt;Up&lt;/span&gt; /
&lt;span class=&quot;key&quot;&gt;Down&lt;/span&gt; reorder, and &lt;span class=&quot;key&quot;&gt;Delete&lt;/span&gt; takes the scene off the board and never
touches a picture file.&lt;/td&gt;&lt;/tr&gt;
&lt;tr&gt;&lt;td&gt;&lt;b&gt;Centre: the open scene&lt;/b&gt;&lt;/td&gt;&lt;td&gt;Its name, the &lt;i&gt;SCENES&lt;/i&gt; and &lt;i&gt;PARTS&lt;/i&gt; bars, the main picture,
&lt;i&gt;Notes&lt;/i&gt;, the prompt box with its three copy buttons, and below them the sub-scene cards and one picture row per
library area.&lt;/td&gt;&lt;/tr&gt;
&lt;tr&gt;&lt;td&gt;&lt;b&gt;Right: Library&lt;/b&gt;&lt;/td&gt;&lt;td&gt;One tab per area (Backgrounds, Assets, Characters and any you add) for pictures
used in many scenes, with a search box on top.&lt;/td&gt;&lt;/tr&gt;
&lt;tr&gt;&lt;td&gt;&lt;b&gt;Bottom: Unsorted&lt;/b&gt;&lt;/td&gt;&lt;td&gt;Where everything lands before it is sorted.&lt;/td&gt;&lt;/tr&gt;
&lt;/table&gt;
&lt;p&gt;Drag the dividers between the panels to give any of them more room; the layout is remembered.&lt;/p&gt;
&lt;p&gt;Double-click any picture to see it big. &lt;span class=&quot;key&quot;&gt;Left&lt;/span&gt; and &lt;span class=&quot;key&quot;&gt;Right&lt;/span&gt; step
through the pictures, &lt;span class=&quot;key&quot;&gt;Esc&lt;/span&gt; closes.&lt;/p&gt;
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>
&lt;h1&gt;Scenes and parts&lt;/h1&gt;
&lt;p&gt;A scene is a place or moment of your film. Its parts (1a, 1b, 1c ...) are the shots inside it, and a part can
have parts of its own, to any depth (1a1, 1a1a ...).&lt;/p&gt;
&lt;h2&gt;The two bars under the scene name&lt;/h2&gt;
&lt;ul&gt;
&lt;li&gt;&lt;i&gt;SCENES&lt;/i&gt; shows every numbered scene. Click one to open it; &lt;span class=&quot;key&quot;&gt;+ Scene&lt;/span&gt; adds the
next.&lt;/li&gt;
&lt;li&gt;&lt;i&gt;PARTS OF SCENE n&lt;/i&gt; shows the scene and all its parts. Click one to open it; &lt;span class=&quot;key&quot;&gt;+ part&lt;/span&gt;
adds another. A new part always goes at the end, so no label ever changes.&lt;/li&gt;
&lt;li&gt;Right-click any scene or part button to open it, name it, add a part inside it or close it.&lt;/li&gt;
&lt;li&gt;The &lt;span class=&quot;key&quot;&gt;Cards&lt;/span&gt; button shows or hides the sub-scene cards: one thumbnail per part of the
open scene. A picture dropped on a card is filed in that part.&lt;/li&gt;
&lt;/ul&gt;
&lt;h2&gt;Every scene and part has&lt;/h2&gt;
&lt;ul&gt;
&lt;li&gt;a &lt;b&gt;main picture&lt;/b&gt;: the shot itself, or the frame you want to reach;&lt;/li&gt;
&lt;li&gt;&lt;b&gt;Notes&lt;/b&gt;;&lt;/li&gt;
&lt;li&gt;a &lt;b&gt;prompt&lt;/b&gt; for the generator;&lt;/li&gt;
&lt;li&gt;one row per library area plus &lt;i&gt;Anything else&lt;/i&gt;, each holding any number of pictures.&lt;/li&gt;
&lt;/ul&gt;
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>
&lt;h1&gt;Sorting pictures&lt;/h1&gt;
&lt;h2&gt;Getting pictures in&lt;/h2&gt;
&lt;p&gt;Drag files or whole folders from Explorer, or drag pictures out of a web page. Web pictures have no file of their
own, so they are saved into the board&apos;s &lt;code&gt;media&lt;/code&gt; folder. The &lt;span class=&quot;key&quot;&gt;Add pictures...&lt;/span&gt; and
&lt;span class=&quot;key&quot;&gt;Add a folder...&lt;/span&gt; buttons do the same without dragging.&lt;/p&gt;
&lt;h2&gt;Where a dragged picture goes&lt;/h2&gt;
&lt;table&gt;
&lt;tr&gt;&lt;td&gt;&lt;b&gt;Out of Unsorted&lt;/b&gt;&lt;/td&gt;&lt;td&gt;it moves.&lt;/td&gt;&lt;/tr&gt;
&lt;tr&gt;&lt;td&gt;&lt;b&gt;Out of a scene&lt;/b&gt;&lt;/td&gt;&lt;td&gt;it moves; hold &lt;span class=&quot;key&quot;&gt;Ctrl&lt;/span&gt; to copy it instead.&lt;/td&gt;&lt;/tr&gt;
&lt;tr&gt;&lt;td&gt;&lt;b&gt;Out of the library&lt;/b&gt;&lt;/td&gt;&lt;td&gt;it always copies: the library keeps its own.&lt;/td&gt;&lt;/tr&gt;
&lt;tr&gt;&lt;td&gt;&lt;b&gt;Onto a scene, part button or card&lt;/b&gt;&lt;/td&gt;&lt;td&gt;it becomes the main picture when there is none, otherwise it
joins &lt;i&gt;Anything else&lt;/i&gt;.&lt;/td&gt;&lt;/tr&gt;
&lt;tr&gt;&lt;td&gt;&lt;b&gt;Onto one of the scene&apos;s rows&lt;/b&gt;&lt;/td&gt;&lt;td&gt;it goes into that row.&lt;/td&gt;&lt;/tr&gt;
&lt;tr&gt;&lt;td&gt;&lt;b&gt;Onto the main-picture box&lt;/b&gt;&lt;/td&gt;&lt;td&gt;it becomes the main picture; the old one drops into &lt;i&gt;Anything
else&lt;/i&gt;.&lt;/td&gt;&lt;/tr&gt;
&lt;tr&gt;&lt;td&gt;&lt;b&gt;Within the same row&lt;/b&gt;&lt;/td&gt;&lt;td&gt;it only changes the order.&lt;/td&gt;&lt;/tr&gt;
&lt;/table&gt;
&lt;h2&gt;Taking pictures off&lt;/h2&gt;
&lt;p&gt;Select a picture and press &lt;span class=&quot;key&quot;&gt;Delete&lt;/span&gt;, or choose &lt;i&gt;Remove from here&lt;/i&gt; on its right-click
menu. This only takes it off that spot; the file is never touched.&lt;/p&gt;
&lt;p&gt;You can also drag pictures out into a browser&apos;s upload box, an editor or a folder. Dragging out always
copies.&lt;/p&gt;
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>
&lt;h1&gt;The library&lt;/h1&gt;
&lt;p&gt;The library holds the pictures you use again and again: a recurring location, a character&apos;s reference sheets, a
ship, a prop. Keeping them in one place keeps your film consistent from shot to shot.&lt;/p&gt;
&lt;ul&gt;
&lt;li&gt;A click adds a library picture to the matching row of the open scene. A background clicked into a scene that has
no main picture becomes its main picture.&lt;/li&gt;
&lt;li&gt;&lt;span class=&quot;key&quot;&gt;Ctrl&lt;/span&gt;+click selects without adding.&lt;/li&gt;
&lt;li&gt;Dragging a library picture copies it.&lt;/li&gt;
&lt;li&gt;The search box at the top filters the library.&lt;/li&gt;
&lt;/ul&gt;
&lt;h2&gt;Areas&lt;/h2&gt;
&lt;p&gt;Backgrounds, Assets and Characters are built in. &lt;span class=&quot;key&quot;&gt;+ Area&lt;/span&gt; adds more: Creatures, Props,
Ships, Costumes, whatever your film needs. Every scene gets a row for each area.&lt;/p&gt;
&lt;p&gt;Right-click a tab to rename or remove an area. Removing an area never loses a picture: its library pictures go
back to Unsorted, and the scenes&apos; pictures of that area move to &lt;i&gt;Anything else&lt;/i&gt;.&lt;/p&gt;
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>
&lt;h1&gt;Handing a shot to your generator&lt;/h1&gt;
&lt;table&gt;
&lt;tr&gt;&lt;td&gt;&lt;span class=&quot;key&quot;&gt;Copy prompt&lt;/span&gt;&lt;/td&gt;&lt;td&gt;only the prompt text.&lt;/td&gt;&lt;/tr&gt;
&lt;tr&gt;&lt;td&gt;&lt;span class=&quot;key&quot;&gt;Copy prompt + pictures&lt;/span&gt;&lt;/td&gt;&lt;td&gt;the prompt, then every picture of the shot, numbered
and labelled.&lt;/td&gt;&lt;/tr&gt;
&lt;tr&gt;&lt;td&gt;&lt;span class=&quot;key&quot;&gt;Copy pictures&lt;/span&gt;&lt;/td&gt;&lt;td&gt;the picture files themselves, in the same order, ready to paste
into an upload box or a folder.&lt;/td&gt;&lt;/tr&gt;
&lt;/table&gt;
&lt;p&gt;For example:&lt;/p&gt;
&lt;p&gt;&lt;code&gt;Wide shot at dusk, the couch alone in the clearing, the hero walks in from the left.&lt;/code&gt;&lt;br&gt;&lt;br&gt;
&lt;code&gt;@Image 1  clearing plate (main picture)&lt;/code&gt;&lt;br&gt;
&lt;code&gt;@Image 2  couch (Assets)&lt;/code&gt;&lt;br&gt;
&lt;code&gt;@Image 3  hero front view (Characters)&lt;/code&gt;&lt;/p&gt;
&lt;p&gt;The order is always: the main picture, then Backgrounds, Assets, Characters, your own areas, then &lt;i&gt;Anything
else&lt;/i&gt;. Upload the pictures in that order and the &lt;code&gt;@Image&lt;/code&gt; numbers match what the generator sees. A
picture whose file is gone is marked &lt;code&gt;[FILE MISSING]&lt;/code&gt;.&lt;/p&gt;
&lt;h2&gt;Tips that make AI shots come out better&lt;/h2&gt;
&lt;ul&gt;
&lt;li&gt;Get the still right before you animate it.&lt;/li&gt;
&lt;li&gt;Give every picture a job: say in the prompt what each &lt;code&gt;@Image&lt;/code&gt; is for.&lt;/li&gt;
&lt;li&gt;Use every angle you have: more reference pictures of a character keep the face and costume steadier. Keep them
all in that character&apos;s library tab.&lt;/li&gt;
&lt;li&gt;One board per film or episode, scenes in story order.&lt;/li&gt;
&lt;/ul&gt;
&lt;h2&gt;Prompts inside generated pictures&lt;/h2&gt;
&lt;p&gt;Many image generators write the prompt into the picture files they make. Plotmere reads it: point at such a
picture to see the start of its prompt, and the viewer shows it under the picture&apos;s name. Right-click the picture and
choose &lt;span class=&quot;key&quot;&gt;Use its prompt&lt;/span&gt; to put it into the open scene&apos;s prompt;
&lt;span class=&quot;key&quot;&gt;Ctrl+Z&lt;/span&gt; takes it back. When Plotmere cannot tell for sure which text is the prompt, it
shows none rather than a wrong one.&lt;/p&gt;
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>
&lt;h1&gt;Export scene pack&lt;/h1&gt;
&lt;p&gt;&lt;span class=&quot;key&quot;&gt;Export scene pack&lt;/span&gt; (&lt;span class=&quot;key&quot;&gt;Ctrl+E&lt;/span&gt;) copies the open scene&apos;s pictures into
a folder you choose, numbered in the order of the prompt list (&lt;code&gt;01_main_...&lt;/code&gt;,
&lt;code&gt;02_assets_...&lt;/code&gt;), together with a &lt;code&gt;notes.txt&lt;/code&gt;, a &lt;code&gt;prompt.txt&lt;/code&gt; and a sub-folder for
every part that has something in it.&lt;/p&gt;
&lt;p&gt;Use it to hand a scene to someone, to upload a shot&apos;s references all at once, or to keep a record of what went
into a shot.&lt;/p&gt;
&lt;p class=&quot;muted&quot;&gt;Exporting copies. Your pictures themselves stay where they are.&lt;/p&gt;
&lt;h2&gt;Shot list&lt;/h2&gt;
&lt;p&gt;&lt;span class=&quot;key&quot;&gt;Export shot list...&lt;/span&gt; in the &lt;span class=&quot;key&quot;&gt;Board&lt;/span&gt; menu of the toolbar writes the
whole board as one table, a row for every scene and part with its title, notes, prompt, main picture and its
pictures by name: as a CSV file for a spreadsheet, or as a Markdown page that shows the main pictures. A main picture
whose file is missing is marked. Paths are written relative to the list, so the list and the pictures can move
together. Text that a spreadsheet would take for a formula (a note starting with &lt;code&gt;-&lt;/code&gt;, &lt;code&gt;=&lt;/code&gt;,
&lt;code&gt;+&lt;/code&gt; or &lt;code&gt;@&lt;/code&gt;) starts with an apostrophe in the CSV file, which spreadsheets do not show. It goes
into the board&apos;s &lt;code&gt;exports&lt;/code&gt; folder unless you choose another.&lt;/p&gt;
&lt;h2&gt;From scripts&lt;/h2&gt;
&lt;p&gt;The program &lt;code&gt;plotmere-tool&lt;/code&gt; does some of this without the window, for scripts and render farms: it
checks a board, writes the shot list, exports a scene pack, finds moved pictures and prints a picture&apos;s prompt.
&lt;code&gt;plotmere-tool --help&lt;/code&gt; lists its commands.&lt;/p&gt;
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>
&lt;h1&gt;Keyboard shortcuts&lt;/h1&gt;
&lt;table&gt;
&lt;tr&gt;&lt;td&gt;&lt;span class=&quot;key&quot;&gt;F1&lt;/span&gt;&lt;/td&gt;&lt;td&gt;This guide&lt;/td&gt;&lt;/tr&gt;
&lt;tr&gt;&lt;td&gt;&lt;span class=&quot;key&quot;&gt;Ctrl+Z&lt;/span&gt;&lt;/td&gt;&lt;td&gt;Undo&lt;/td&gt;&lt;/tr&gt;
&lt;tr&gt;&lt;td&gt;&lt;span class=&quot;key&quot;&gt;Ctrl+Y&lt;/span&gt; or &lt;span class=&quot;key&quot;&gt;Ctrl+Shift+Z&lt;/span&gt;&lt;/td&gt;&lt;td&gt;Redo&lt;/td&gt;&lt;/tr&gt;
&lt;tr&gt;&lt;td&gt;&lt;span class=&quot;key&quot;&gt;Ctrl+O&lt;/span&gt;&lt;/td&gt;&lt;td&gt;Open board&lt;/td&gt;&lt;/tr&gt;
&lt;tr&gt;&lt;td&gt;&lt;span class=&quot;key&quot;&gt;Ctrl+Shift+N&lt;/span&gt;&lt;/td&gt;&lt;td&gt;New board&lt;/td&gt;&lt;/tr&gt;
&lt;tr&gt;&lt;td&gt;&lt;span class=&quot;key&quot;&gt;Ctrl+E&lt;/span&gt;&lt;/td&gt;&lt;td&gt;Export scene pack&lt;/td&gt;&lt;/tr&gt;
&lt;tr&gt;&lt;td&gt;&lt;span class=&quot;key&quot;&gt;Delete&lt;/span&gt;&lt;/td&gt;&lt;td&gt;Take the selected pictures off that spot&lt;/td&gt;&lt;/tr&gt;
&lt;tr&gt;&lt;td&gt;&lt;span class=&quot;key&quot;&gt;Ctrl&lt;/span&gt; + drag&lt;/td&gt;&lt;td&gt;Copy a picture out of a scene instead of moving it&lt;/td&gt;&lt;/tr&gt;
&lt;tr&gt;&lt;td&gt;&lt;span class=&quot;key&quot;&gt;Ctrl&lt;/span&gt; + click&lt;/td&gt;&lt;td&gt;In the library: select without adding to the scene&lt;/td&gt;&lt;/tr&gt;
&lt;tr&gt;&lt;td&gt;&lt;span class=&quot;key&quot;&gt;Double-click&lt;/span&gt;&lt;/td&gt;&lt;td&gt;View a picture big; &lt;span class=&quot;key&quot;&gt;Left&lt;/span&gt; /
&lt;span class=&quot;key&quot;&gt;Right&lt;/span&gt; step through, &lt;span class=&quot;key&quot;&gt;Esc&lt;/span&gt; closes&lt;/td&gt;&lt;/tr&gt;
&lt;/table&gt;
&lt;h2&gt;Without a mouse&lt;/h2&gt;
&lt;table&gt;
&lt;tr&gt;&lt;td&gt;&lt;span class=&quot;key&quot;&gt;Tab&lt;/span&gt; / &lt;span class=&quot;key&quot;&gt;Shift+Tab&lt;/span&gt;&lt;/td&gt;&lt;td&gt;Move through the window: the scene
list, the open scene from its title down to its rows, the library, Unsorted&lt;/td&gt;&lt;/tr&gt;
&lt;tr&gt;&lt;td&gt;&lt;span class=&quot;key&quot;&gt;Ctrl+1&lt;/span&gt;&lt;/td&gt;&lt;td&gt;Go to the scene list; the arrow keys open the scenes&lt;/td&gt;&lt;/tr&gt;
&lt;tr&gt;&lt;td&gt;&lt;span class=&quot;key&quot;&gt;Ctrl+2&lt;/span&gt;&lt;/td&gt;&lt;td&gt;Go to the open scene&apos;s title, then &lt;span class=&quot;key&quot;&gt;Tab&lt;/span&gt; to its
notes and prompt&lt;/td&gt;&lt;/tr&gt;
&lt;tr&gt;&lt;td&gt;&lt;span class=&quot;key&quot;&gt;Ctrl+3&lt;/span&gt;&lt;/td&gt;&lt;td&gt;Go to the pictures of the library&apos;s open area&lt;/td&gt;&lt;/tr&gt;
&lt;tr&gt;&lt;td&gt;&lt;span class=&quot;key&quot;&gt;Ctrl+4&lt;/span&gt;&lt;/td&gt;&lt;td&gt;Go to Unsorted&lt;/td&gt;&lt;/tr&gt;
&lt;tr&gt;&lt;td&gt;&lt;span class=&quot;key&quot;&gt;Enter&lt;/span&gt; or &lt;span class=&quot;key&quot;&gt;Space&lt;/span&gt;&lt;/td&gt;&lt;td&gt;On a picture or the main picture:
view it big; on an empty main picture: choose a file&lt;/td&gt;&lt;/tr&gt;
&lt;tr&gt;&lt;td&gt;&lt;span class=&quot;key&quot;&gt;Menu&lt;/span&gt; or &lt;span class=&quot;key&quot;&gt;Shift+F10&lt;/span&gt;&lt;/td&gt;&lt;td&gt;A picture&apos;s menu: add it to the
open scene, make it the main picture, send it to the library...&lt;/td&gt;&lt;/tr&gt;
&lt;/table&gt;
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>
&lt;h1&gt;Troubleshooting&lt;/h1&gt;
&lt;h2&gt;A picture shows as missing&lt;/h2&gt;
&lt;p&gt;Its file was moved, deleted or given another name outside Plotmere. Drop the picture in again from its new place.
Nothing else on the board is affected.&lt;/p&gt;
&lt;p&gt;When whole folders moved (a folder renamed, another drive letter, another computer), right-click a missing
picture, or open the &lt;span class=&quot;key&quot;&gt;Board&lt;/span&gt; menu of the toolbar, and choose &lt;span class=&quot;key&quot;&gt;Find missing
pictures...&lt;/span&gt;. Pick the folder the pictures are in now: every missing picture found under it, in any
sub-folder, is linked again, all in one step that &lt;span class=&quot;key&quot;&gt;Ctrl+Z&lt;/span&gt; undoes. The pictures that were not
found are listed, so you can copy the list.&lt;/p&gt;
&lt;p&gt;Generators and cameras give the same names to files in every folder, so a name alone proves little. Plotmere
noted each picture&apos;s size and date when you added it: only a file of the same size is taken, one with the same date
as well comes first, and then the one whose folders match the old ones best. A picture whose name now differs only in
capital letters or in how its accents are stored is found too. When two files fit equally well, Plotmere does not
guess: the picture stays missing and the list shows both files under it (and files of its name whose size is
different), so you can drop in the right one yourself.&lt;/p&gt;
&lt;h2&gt;&quot;Windows protected your PC&quot; when starting it&lt;/h2&gt;
&lt;p&gt;Windows shows this for new programs that have no paid code-signing certificate. Click &lt;i&gt;More info&lt;/i&gt;, then
&lt;i&gt;Run anyway&lt;/i&gt;. You only need to do this once.&lt;/p&gt;
&lt;h2&gt;Something went wrong&lt;/h2&gt;
&lt;p&gt;A message box explains what happened, and the details go to
&lt;code&gt;%LOCALAPPDATA%\Kestrune_Plotmere\error.log&lt;/code&gt;. Your board is saved automatically. That file is the thing to
send along with a problem report.&lt;/p&gt;
&lt;h2&gt;&quot;Could not save&quot; in the status bar&lt;/h2&gt;
&lt;p&gt;The disk refused the save, and the message says why: the disk is full, it is read-only, or you may not change the
board&apos;s folder. Your changes stay in the window, and the board saves itself at your next change once the cause is
gone (free some space, for example). The board file on disk stays as it was at the last good save.&lt;/p&gt;
&lt;h2&gt;&quot;Board folder missing&quot;&lt;/h2&gt;
&lt;p&gt;The board&apos;s folder was moved, renamed or deleted while the board was open. Plotmere does not make it again by
itself; it offers to save the board in a folder you choose, and opens it from there from then on.&lt;/p&gt;
&lt;h2&gt;&quot;Board restored from backup&quot; or &quot;Board repaired&quot;&lt;/h2&gt;
&lt;p&gt;The board file was missing, damaged or held parts that could not be used. The message names the copy of the old
file that was kept beside the board (see &lt;i&gt;Boards, saving and undo&lt;/i&gt;). Check the board; if something is missing,
that copy still holds it.&lt;/p&gt;
&lt;h2&gt;Thumbnails look wrong or old&lt;/h2&gt;
&lt;p&gt;Close Plotmere and delete the folder &lt;code&gt;%LOCALAPPDATA%\Kestrune_Plotmere\thumbs&lt;/code&gt;. It is only a cache and
is rebuilt as pictures are shown.&lt;/p&gt;
&lt;p class=&quot;muted&quot;&gt;Plotmere is free, from &lt;a href=&quot;@SITE&quot;&gt;Kestrune&lt;/a&gt;, where updates are posted.&lt;/p&gt;
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Start here</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The window</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scenes and parts</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sorting pictures</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Library and areas</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Prompts and generators</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export scene pack</source>
        <translation>Szenenpaket exportieren</translation>
    </message>
    <message>
        <source>Boards, saving and undo</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Keyboard shortcuts</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Troubleshooting</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Kestrune Plotmere - Help</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Help topics</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Help page</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show this guide when Plotmere starts</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Website</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Timing and playing</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>
&lt;h1&gt;Timing and playing&lt;/h1&gt;
&lt;p&gt;Every shot lasts a while: type it in the box beside the scene&apos;s title, as seconds (&lt;code&gt;2.5&lt;/code&gt;), frames
(&lt;code&gt;60f&lt;/code&gt;) or a timecode (&lt;code&gt;00:00:02:12&lt;/code&gt;), and choose beside it how durations are shown. A shot
left empty lasts the board&apos;s default, three seconds unless the board says otherwise. A scene with parts lasts as
long as its parts together, so its box only shows the sum. The scene list gives every entry&apos;s duration at its right
and the board&apos;s running time above it.&lt;/p&gt;
&lt;p&gt;&lt;span class=&quot;key&quot;&gt;Play&lt;/span&gt; (&lt;span class=&quot;key&quot;&gt;F5&lt;/span&gt;, or &lt;span class=&quot;key&quot;&gt;Space&lt;/span&gt; in the scene list)
plays the board as a film from the open scene: each shot&apos;s main picture for its duration, one after the other. A shot
without a main picture shows its label, title and notes instead.&lt;/p&gt;
&lt;table&gt;
&lt;tr&gt;&lt;td&gt;&lt;span class=&quot;key&quot;&gt;Space&lt;/span&gt;&lt;/td&gt;&lt;td&gt;Pause, or play on&lt;/td&gt;&lt;/tr&gt;
&lt;tr&gt;&lt;td&gt;&lt;span class=&quot;key&quot;&gt;Left&lt;/span&gt; / &lt;span class=&quot;key&quot;&gt;Right&lt;/span&gt;&lt;/td&gt;&lt;td&gt;The previous or next shot&lt;/td&gt;&lt;/tr&gt;
&lt;tr&gt;&lt;td&gt;&lt;span class=&quot;key&quot;&gt;Home&lt;/span&gt; / &lt;span class=&quot;key&quot;&gt;End&lt;/span&gt;&lt;/td&gt;&lt;td&gt;The first or last shot&lt;/td&gt;&lt;/tr&gt;
&lt;tr&gt;&lt;td&gt;&lt;span class=&quot;key&quot;&gt;I&lt;/span&gt;&lt;/td&gt;&lt;td&gt;Hide or show the shot&apos;s name and the timecodes&lt;/td&gt;&lt;/tr&gt;
&lt;tr&gt;&lt;td&gt;&lt;span class=&quot;key&quot;&gt;F11&lt;/span&gt;&lt;/td&gt;&lt;td&gt;Fill the screen&lt;/td&gt;&lt;/tr&gt;
&lt;tr&gt;&lt;td&gt;&lt;span class=&quot;key&quot;&gt;Esc&lt;/span&gt;&lt;/td&gt;&lt;td&gt;Stop, and open the scene that was playing&lt;/td&gt;&lt;/tr&gt;
&lt;/table&gt;
&lt;h2&gt;A sound track&lt;/h2&gt;
&lt;p&gt;Music, dialogue or a temp track plays under the film: choose it with &lt;span class=&quot;key&quot;&gt;Sound track...&lt;/span&gt; in
the &lt;span class=&quot;key&quot;&gt;Board&lt;/span&gt; menu, or drop a sound file on &lt;span class=&quot;key&quot;&gt;Play&lt;/span&gt;. It starts, pauses
and jumps with the pictures. The line above the scene list says how long it lasts; when the film runs longer, it says
where the track ends, and a gold line marks that shot in the list. &lt;span class=&quot;key&quot;&gt;Fit durations to the sound
track&lt;/span&gt; stretches or shortens every shot by the same proportion so that the film lasts as long as the track
(one step to undo).&lt;/p&gt;
&lt;h2&gt;Handing the cut on&lt;/h2&gt;
&lt;p&gt;&lt;span class=&quot;key&quot;&gt;Export animatic video...&lt;/span&gt; (Board menu) writes the film as an MP4 video: each shot&apos;s picture
fitted to the frame for its duration, the sound track under it, and, if you like, each shot&apos;s label and timecode
burned into the picture. The video is made while you go on working; &lt;span class=&quot;key&quot;&gt;Cancel&lt;/span&gt; stops it, and a
cancelled or failed export leaves no file behind.&lt;/p&gt;
&lt;p&gt;&lt;span class=&quot;key&quot;&gt;Export for an editing program...&lt;/span&gt; writes the same cut for an editor: an MLT project
(Shotcut, Kdenlive), a CMX3600 EDL or an OpenTimelineIO file. Each shot is one clip of its own length in whole frames,
named by its label and title, with its notes as a marker; a shot without a picture gets a slate picture written into
a folder beside the file.&lt;/p&gt;
&lt;h2&gt;On paper&lt;/h2&gt;
&lt;p&gt;&lt;span class=&quot;key&quot;&gt;Export storyboard PDF...&lt;/span&gt; and &lt;span class=&quot;key&quot;&gt;Print...&lt;/span&gt;
(&lt;span class=&quot;key&quot;&gt;Ctrl+P&lt;/span&gt;, Board menu) lay the shots out on pages for the crew, with a preview beside the
choices: how many shots a page and whether the text goes under or beside each picture, the paper and its
orientation, what the text holds (notes, prompt, duration, the pictures of the rows), which scenes, the font size
and the sheet&apos;s title. No word is ever cut: a shot with long notes gets more room, and its own pages if it needs
them. The choices are remembered for next time. The PDF opens with a bookmark for each scene, and carries the
sheet&apos;s title and the author you give in its document information. A picture that cannot be placed (missing,
unreadable, or too large to decode) prints as a marked frame, and the dialog lists it once the PDF is written.&lt;/p&gt;
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>
&lt;h1&gt;Boards, saving and undo&lt;/h1&gt;
&lt;p&gt;A board is one folder with a &lt;code&gt;board.json&lt;/code&gt; file in it. Keep one board per film or episode. Boards are
stored in &lt;code&gt;Documents\Kestrune Plotmere&lt;/code&gt;.&lt;/p&gt;
&lt;table&gt;
&lt;tr&gt;&lt;td&gt;&lt;span class=&quot;key&quot;&gt;New board&lt;/span&gt;&lt;/td&gt;&lt;td&gt;&lt;span class=&quot;key&quot;&gt;Ctrl+Shift+N&lt;/span&gt;; asks for a name.&lt;/td&gt;&lt;/tr&gt;
&lt;tr&gt;&lt;td&gt;&lt;span class=&quot;key&quot;&gt;Open board&lt;/span&gt;&lt;/td&gt;&lt;td&gt;&lt;span class=&quot;key&quot;&gt;Ctrl+O&lt;/span&gt;; asks for a board&apos;s folder.&lt;/td&gt;&lt;/tr&gt;
&lt;tr&gt;&lt;td&gt;&lt;span class=&quot;key&quot;&gt;Open board folder&lt;/span&gt;&lt;/td&gt;&lt;td&gt;shows the board&apos;s folder in Explorer.&lt;/td&gt;&lt;/tr&gt;
&lt;/table&gt;
&lt;h2&gt;Saving&lt;/h2&gt;
&lt;p&gt;There is no save button. The board saves itself a moment after every change, and when the program closes. The
previous save stays on disk as &lt;code&gt;board.json.bak&lt;/code&gt;; if the board file is ever damaged, it is replaced by the
backup automatically and you are told.&lt;/p&gt;
&lt;p&gt;Nothing that was on disk is thrown away on the way. A damaged board file is kept beside the board as
&lt;code&gt;board.json.corrupt-&lt;/code&gt; followed by the date and time. If &lt;code&gt;board.json&lt;/code&gt; itself has gone missing
(a sync program or a mistaken delete), the board comes back from &lt;code&gt;board.json.bak&lt;/code&gt; and you are told. If the
file holds parts that cannot be used (for example after editing it by hand), Plotmere repairs them, tells you where
they were, and keeps the file as it was as &lt;code&gt;board.json.before-repair-&lt;/code&gt; followed by the date and time. These
copies are never replaced or deleted by Plotmere: delete them yourself once you no longer need them.&lt;/p&gt;
&lt;p&gt;When the computer logs out or shuts down, Plotmere saves before it ends. If that save fails, the board is
written beside &lt;code&gt;board.json&lt;/code&gt; as &lt;code&gt;board.json.unsaved-&lt;/code&gt; followed by the date and time, or, when
the board&apos;s folder cannot be written, into the &lt;code&gt;unsaved&lt;/code&gt; folder inside
&lt;code&gt;%LOCALAPPDATA%\Kestrune_Plotmere&lt;/code&gt;; &lt;code&gt;error.log&lt;/code&gt; there says where it went.&lt;/p&gt;
&lt;h2&gt;One board in two places&lt;/h2&gt;
&lt;p&gt;Opening a board that is open in another Plotmere window asks first: open it anyway, or open it read-only, where
nothing you do is saved. If &lt;code&gt;board.json&lt;/code&gt; was changed by another window, program or computer (a synced
folder, for example) since this window last saved it, Plotmere never writes over it: it merges the two. Changes to
different scenes, fields and lists are all kept, and so is every scene and picture either side added; the status
bar says &quot;Merged changes made elsewhere&quot;, and one &lt;span class=&quot;key&quot;&gt;Ctrl+Z&lt;/span&gt; undoes the merge. When both
changed the same field, a list shows each such field with both values and what to keep: both texts (marked with
&lt;code&gt;&amp;lt;&amp;lt;&amp;lt;&amp;lt;&amp;lt;&amp;lt;&amp;lt; ours&lt;/code&gt; and &lt;code&gt;&amp;gt;&amp;gt;&amp;gt;&amp;gt;&amp;gt;&amp;gt;&amp;gt; theirs&lt;/code&gt; lines, to tidy
up later), this window&apos;s or the other. When &lt;code&gt;board.json&lt;/code&gt; no longer holds a board, this window&apos;s board is
saved beside it as &lt;code&gt;board.json.conflict-&lt;/code&gt; followed by the date and time, and you choose which version to
go on with. The other version stays on disk: in the conflict file when you open the other one, or as
&lt;code&gt;board.json.other-&lt;/code&gt; followed by the date and time when you keep yours. Copies that a sync program makes
of its own are left alone. A board kept in git merges the same way; the README says how to set it up.&lt;/p&gt;
&lt;p&gt;To bring in the changes of such a copy (a sync program&apos;s &lt;code&gt;board.sync-conflict-...json&lt;/code&gt; or
&lt;code&gt;board (conflicted copy ...).json&lt;/code&gt;, a &lt;code&gt;board.json.orig&lt;/code&gt;, or one of Plotmere&apos;s own copies), choose
&lt;b&gt;Board &amp;gt; Merge a copy of this board...&lt;/b&gt; and pick the file. The merge works as above, against the earlier
version the copy was made from: Plotmere keeps the version each board was last read or saved as when its window
lets go of it. When the merge would take out of your board scenes or pictures that the copy no longer has, Plotmere
lists them and asks first; answering No keeps them and merges the rest. Without such a version the merge only adds,
so what the copy removed stays. One
&lt;span class=&quot;key&quot;&gt;Ctrl+Z&lt;/span&gt; undoes the merge; the copy itself is left as it was, to delete when you are
done.&lt;/p&gt;
&lt;h2&gt;Undo&lt;/h2&gt;
&lt;p&gt;&lt;span class=&quot;key&quot;&gt;Ctrl+Z&lt;/span&gt; undoes and &lt;span class=&quot;key&quot;&gt;Ctrl+Y&lt;/span&gt; redoes the last 100 changes of the open
board, until the program closes or another board is opened. While you type in a text box,
&lt;span class=&quot;key&quot;&gt;Ctrl+Z&lt;/span&gt; undoes the typing instead: click a picture first to undo board changes.&lt;/p&gt;
&lt;h2&gt;Moving a board to another PC&lt;/h2&gt;
&lt;p&gt;Pictures are linked by their full path, so another computer shows them only where they sit at the same place.
&lt;span class=&quot;key&quot;&gt;Export scene pack&lt;/span&gt; takes the pictures along.&lt;/p&gt;
&lt;p&gt;When the pictures were carried along in a folder of their own, choose &lt;span class=&quot;key&quot;&gt;Find missing
pictures...&lt;/span&gt; in the &lt;span class=&quot;key&quot;&gt;Board&lt;/span&gt; menu of the toolbar on the other computer and pick that
folder: Plotmere finds them there again by name.&lt;/p&gt;
</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>LibraryTabBar</name>
    <message>
        <source>Library areas</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MainPicture</name>
    <message>
        <source>Main picture</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Loading...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Drag the main picture for %1 here

or click to choose a file</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>New board</source>
        <translation>Neues Board</translation>
    </message>
    <message>
        <source>Start a new board (one per episode works well)</source>
        <translation>Ein neues Board beginnen (eines je Folge bewährt sich)</translation>
    </message>
    <message>
        <source>Open board</source>
        <translation>Board öffnen</translation>
    </message>
    <message>
        <source>Undo</source>
        <translation>Rückgängig</translation>
    </message>
    <message>
        <source>Redo</source>
        <translation>Wiederholen</translation>
    </message>
    <message>
        <source>Add pictures</source>
        <translation>Bilder hinzufügen</translation>
    </message>
    <message>
        <source>Add pictures to Unsorted</source>
        <translation>Bilder zu „Unsortiert“ hinzufügen</translation>
    </message>
    <message>
        <source>Export scene pack</source>
        <translation>Szenenpaket exportieren</translation>
    </message>
    <message>
        <source>Copy the open scene&apos;s pictures and notes into a folder</source>
        <translation>Bilder und Notizen der offenen Szene in einen Ordner kopieren</translation>
    </message>
    <message>
        <source>Open board folder</source>
        <translation>Board-Ordner öffnen</translation>
    </message>
    <message>
        <source>Board</source>
        <translation>Board</translation>
    </message>
    <message>
        <source>More commands for the whole board</source>
        <translation>Weitere Befehle für das ganze Board</translation>
    </message>
    <message>
        <source>Find missing pictures...</source>
        <translation>Fehlende Bilder suchen...</translation>
    </message>
    <message>
        <source>Look for moved picture files in a folder and link them again</source>
        <translation>Verschobene Bilddateien in einem Ordner suchen und neu verknüpfen</translation>
    </message>
    <message>
        <source>Export shot list...</source>
        <translation>Shotliste exportieren...</translation>
    </message>
    <message>
        <source>Write every scene and part as a table: CSV for spreadsheets or Markdown</source>
        <translation>Jede Szene und jeden Teil als Tabelle schreiben: CSV für Tabellenkalkulationen oder Markdown</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Hilfe</translation>
    </message>
    <message>
        <source>How to use Plotmere (F1)</source>
        <translation>So arbeiten Sie mit Plotmere (F1)</translation>
    </message>
    <message>
        <source>View</source>
        <translation>Ansehen</translation>
    </message>
    <message>
        <source>Show in folder</source>
        <translation>Im Ordner zeigen</translation>
    </message>
    <message>
        <source>Copy file path</source>
        <translation>Dateipfad kopieren</translation>
    </message>
    <message>
        <source>Rename...</source>
        <translation>Umbenennen...</translation>
    </message>
    <message>
        <source>Move up</source>
        <translation>Nach oben</translation>
    </message>
    <message>
        <source>Move down</source>
        <translation>Nach unten</translation>
    </message>
    <message>
        <source>Delete scene...</source>
        <translation>Szene löschen...</translation>
    </message>
    <message>
        <source>Export scene pack...</source>
        <translation>Szenenpaket exportieren...</translation>
    </message>
    <message>
        <source>+ New scene</source>
        <translation>+ Neue Szene</translation>
    </message>
    <message>
        <source>Name this scene</source>
        <translation>Diese Szene benennen</translation>
    </message>
    <message>
        <source>Name this scene...</source>
        <translation>Diese Szene benennen...</translation>
    </message>
    <message>
        <source>SCENES</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>+ Scene</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Adds the next scene with sub-scenes a to e</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>+ Sub-scene</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Adds the next letter to the selected scene</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Up</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Move the selected scene up</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Down</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Move the selected scene down</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete the selected scene (picture files stay on disk)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Drop pictures straight onto a scene in this list to file them there.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scene</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Name this scene (optional), e.g. Bridge, Crash site, Cave mouth</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scene title</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scenes and parts</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>NOTES</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>What happens here: action, dialogue, camera, anything.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Notes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PROMPT FOR THE GENERATOR</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The prompt you want to send to your image or video generator for this shot.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Prompt for the generator</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copy prompt</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copies just the prompt text</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copy prompt + pictures</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copies the prompt, then this scene&apos;s pictures numbered at Image one, two, three with their file paths</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copy pictures</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Puts the picture files on the clipboard, so you can paste them into a folder or an upload box</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SUB-SCENES</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PICTURES FOR THIS SCENE</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add pictures...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ANYTHING ELSE</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>LIBRARY</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Search the library</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>+ Area</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add another area to sort pictures into, for example Props, Creatures or Ships. Right-click an area to rename or remove it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Click a picture to add it to the open scene. Double-click to view it big. Drag it onto the main picture to use it as the background.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>UNSORTED</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Drop all your pictures here, then drag each one to a scene, a sub-scene card, the main picture, or a library tab.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add a folder...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Drop all your pictures here (files or whole folders), then sort them.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unsorted pictures</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Go to the scene list</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Go to the open scene</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Go to the library</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Go to Unsorted</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ready</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open the other board anyway? The changes that could not be saved are lost.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Could not open board</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Board restored from backup</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>board.json in %1 was missing, so the board was restored from board.json.bak (the previous save).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>board.json in %1 was missing, so the board was restored from board.json.tmp (the last save, which had not finished).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>board.json in %1 could not be read, so the board was restored from board.json.bak (the previous save).

The unreadable file was kept as:
%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>  and %1 more</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Board repaired</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>board.json in %1 held things the program could not use, so they were repaired or left out:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file as it was before the repair was kept as:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Kestrune Plotmere - %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> (read-only)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Opened %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Name for the new board (for example the episode name):</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Board exists</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A board called &apos;%1&apos; already exists. Open it?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open a board folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not a board folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>There is no board in that folder yet.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Start a new board there?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Board open in another window</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This board is open in another window of the program already (process %1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open it here too? When both windows change it, neither change is lost: a window that finds the board changed by the other keeps its own version beside it and asks which one to go on with.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No opens it here read-only: nothing done here is saved.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not saved: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Could not save: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>board.json was changed elsewhere; opened that version</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Board changed elsewhere</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>board.json in %1 was changed by another window, program or computer after this window last opened or saved it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This window&apos;s board was saved beside it as:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open the other version? Yes opens the board as it is now in board.json, and this window&apos;s board stays in the file above. No keeps this window&apos;s board and saves it as board.json, and the other version is kept beside it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Opened the other version; this window&apos;s board is kept as %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Saved this window&apos;s board; the other version is kept as %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Board folder missing</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The folder of this board is gone: it was moved, renamed or deleted while the board was open.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save the board in a folder you choose? Otherwise its changes stay only in this window.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save the board in a folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>That folder holds another board already, so nothing was saved there:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Saved the board in %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Could not save</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The board could not be saved:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Undone</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Redone</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close anyway? The changes that could not be saved are lost.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Drop the %1 for this scene here, or click one in the %2 tab</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No scenes yet</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scene </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>title</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>notes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>prompt</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Drop the %1 for Scene %2 here, or click one in the %3 tab</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Anything for Scene %1 that is not a background, an asset or a character.
Drop it here: notes, references, alternate takes.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SUB-SCENES OF SCENE %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This %1 is too long to show and edit here (%2 characters). It is kept whole in the board and in what you copy or export; only the start is shown, and it cannot be edited here.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Typing in the title</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Typing in the </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Added Scene %1 with sub-scenes %1a to %1e</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Added %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No part was added: parts go at most %1 levels deep</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add a part inside it</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close %1 (take it off the board)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Name for %1:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Rename scene</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> and its %1 sub-scene(s)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete scene</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete %1%2?

Only the board entry is removed. Your picture files stay where they are on disk. Ctrl+Z brings it back.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Deleted %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add a sub-scene</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add another sub-scene here</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add a sub-scene inside this one</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export scene pack into...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nothing to export</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Exported to %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Shot list, for spreadsheets (*.csv)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Shot list, as a Markdown page (*.md)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export shot list</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Shot list written to %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Prompt copied</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Prompt and picture list copied, pictures numbered in order</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This scene has no picture files yet</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 picture file(s) copied - paste them into a folder or an upload box</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Drop pictures straight onto this button to file them here.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add the next numbered scene with parts a to e</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PARTS OF %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>+ part</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add another part to %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cards</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show or hide the sub-scene cards. Hiding them gives the picture rows the whole space.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unsorted</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> (main picture)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>its size cannot be read</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>dropped</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>; save it as a file and drop the file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it could not be written as PNG</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>That drop names a place this board does not have; nothing moved</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Those pictures are not on this board; nothing moved</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>That picture is already there</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reordered</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copied</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Moved</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 %2 picture(s) to %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Added %1 picture(s) to %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nothing I could add from that drop</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nothing I could add from that drop: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No pictures found in that drop</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the picture is %1 × %2 pixels, more than the %3 million a %4 picture may have</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Could not download %1 (%2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>That link is not a picture: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>not a valid address</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>malformed data address</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it is larger than %1 MB</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it took longer than %1 seconds</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the server did not answer in time</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>downloaded</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>stopped</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stop downloads</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Downloading %1 picture(s)... %2 KB</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add pictures to %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pictures (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add every picture in a folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Added %1 picture(s) from %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open a scene first</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>picture</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>as the main picture of </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>to the %1 of %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>to </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Added %1 %2   (Ctrl+Z to undo)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sent %1 picture(s) to %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Removed %1 picture(s) from %2 (files untouched, Ctrl+Z to undo)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>New main picture for %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Rename picture</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Name:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File not found: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No file manager could be started to show %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copied %1 path(s)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Used in</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nowhere</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This picture holds no prompt</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Use picture&apos;s prompt</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Took the prompt of %1 for %2   (Ctrl+Z to undo)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the picture</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Use its prompt</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Put the prompt written into this picture&apos;s file into the open scene&apos;s prompt</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No picture of this board is missing</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Looking for missing pictures in %1...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Anhalten</translation>
    </message>
    <message>
        <source>Find missing pictures</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stopped looking for missing pictures; nothing changed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Found %1 of %2 missing picture(s)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Still missing:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>    could be: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>    same name, other size: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Folders that could not be read:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Found %1 of %2 missing picture(s) in %3.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 picture(s) could be more than one file, so none was chosen; the files are listed under each. </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The others stay as they are; their list is below.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add a whole folder...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add to the open scene</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Make it the main picture</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Send to library</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Send back to Unsorted</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Used in...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove from here (file stays on disk)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Choose a picture...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Replace...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Move it down to the pictures</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove main picture (file stays on disk)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Drop %1 here. Click one to add it to the open scene.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>New area</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Name the new area (for example Props, Creatures, Ships):</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Added the area %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Rename area</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>New name:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove the area %1?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Its %1 picture(s) go back to Unsorted. </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No files on disk are touched.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove area</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Removed the area %1 (Ctrl+Z to bring it back)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>New area...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Rename this area...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove this area (pictures go back to Unsorted)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Play</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Play the board as a film from the open scene (F5, or Space in the scene list). Drop a sound file here to play it under the film.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export animatic video...</source>
        <translation>Animatic-Video exportieren...</translation>
    </message>
    <message>
        <source>Make an MP4 video of the shots for their durations, with the sound track</source>
        <translation>Ein MP4-Video der Einstellungen in ihrer Dauer erstellen, mit der Tonspur</translation>
    </message>
    <message>
        <source>Export for an editing program...</source>
        <translation>Für ein Schnittprogramm exportieren...</translation>
    </message>
    <message>
        <source>Write the film as a timeline: an MLT project (Shotcut, Kdenlive), a CMX3600 EDL or an OpenTimelineIO file</source>
        <translation>Den Film als Zeitleiste schreiben: ein MLT-Projekt (Shotcut, Kdenlive), eine CMX3600-EDL oder eine OpenTimelineIO-Datei</translation>
    </message>
    <message>
        <source>Sound track...</source>
        <translation>Tonspur...</translation>
    </message>
    <message>
        <source>Choose music, dialogue or a temp track to play under the film</source>
        <translation>Musik, Dialog oder eine Layout-Tonspur wählen, die unter dem Film läuft</translation>
    </message>
    <message>
        <source>Fit durations to the sound track</source>
        <translation>Dauern an die Tonspur anpassen</translation>
    </message>
    <message>
        <source>Scale every shot&apos;s duration so that the film lasts as long as the sound track</source>
        <translation>Die Dauer jeder Einstellung so skalieren, dass der Film so lange dauert wie die Tonspur</translation>
    </message>
    <message>
        <source>Remove sound track</source>
        <translation>Tonspur entfernen</translation>
    </message>
    <message>
        <source>Running time</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Shot duration</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Duration unit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>seconds</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>frames</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>timecode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Parts of the open scene</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>How long this shot lasts: seconds (2.5), frames (60f) or a timecode (00:00:02:12). Left empty, it lasts the board&apos;s default.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lasts %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A scene with parts lasts as long as its parts together.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 lasts %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 lasts the board&apos;s default again</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Running time %1, %2 shot(s)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>; the sound track cannot be read</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>; the sound track ends at %1, in %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>; sound track %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>There is nothing to play: the board has no shots.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>There is nothing to export: the board has no shots.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>animatic</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Animatic video written to %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export animatic video</source>
        <translation>Animatic-Video exportieren</translation>
    </message>
    <message>
        <source>Choose a sound track</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sound files (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sound track</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 cannot be read as sound. The board keeps the sound track it had.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>That is the sound track already</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sound track: %1, %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The board has no sound track</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sound track removed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The board has no sound track: choose one first (Board menu, Sound track...).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The sound track %1 cannot be read, so the durations stay as they are.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>There is nothing to fit: the board has no shots.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The sound track lasts %1: fitted to it, a shot would last longer than an hour. The durations stay as they are.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Durations fitted to the sound track: the film lasts %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>MLT project, for Shotcut and Kdenlive (*.mlt)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CMX3600 EDL (*.edl)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OpenTimelineIO (*.otio)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>edit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export for an editing program</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Timeline written to %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export storyboard PDF...</source>
        <translation>Storyboard als PDF exportieren...</translation>
    </message>
    <message>
        <source>Lay the shots out on pages with their notes, and write them as a PDF</source>
        <translation>Die Einstellungen mit ihren Notizen auf Seiten setzen und als PDF schreiben</translation>
    </message>
    <message>
        <source>Print...</source>
        <translation>Drucken...</translation>
    </message>
    <message>
        <source>Print the storyboard sheets (Ctrl+P)</source>
        <translation>Die Storyboard-Seiten drucken (Strg+P)</translation>
    </message>
    <message>
        <source>The sound track %1 is not there; the film plays without it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>There is nothing to print: the board has no shots.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Storyboard PDF written to %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export storyboard PDF</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The sound track %1 cannot be read; the film plays without it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Merge changes made elsewhere</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Merged changes made elsewhere</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Merged changes made elsewhere, adding only: this window had no earlier version in common with it</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Merged changes made elsewhere; board.json changed again and is merged next</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Merge a copy of this board...</source>
        <translation>Eine Kopie dieses Boards einarbeiten...</translation>
    </message>
    <message>
        <source>Bring in the changes of a copy of board.json that a sync service or another window kept beside it</source>
        <translation>Die Änderungen einer Kopie von board.json übernehmen, die ein Synchronisierungsdienst oder ein anderes Fenster daneben abgelegt hat</translation>
    </message>
    <message>
        <source>Merge a copy of this board</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is this board&apos;s own file. Choose a copy of it: a file a sync service or Plotmere kept beside it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Could not read %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 does not hold a board that can be merged: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Merged %1 into this board; the copy is left as it was</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copies of a board (board*.json board.json.* *.json)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>All files (*)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Merging %1 also takes out of this board what the copy no longer has:</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>and %n more</source>
        <translation type="unfinished">
            <numerusform></numerusform>
            <numerusform></numerusform>
        </translation>
    </message>
    <message>
        <source>Take them out too? No keeps them, and merges the rest of the copy.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Merging %1 changed nothing in this board</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Merged %1 into this board, adding only; the copy is left as it was</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PicGrid</name>
    <message>
        <source>Pictures</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PictureIcons</name>
    <message>
        <source>missing</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Player</name>
    <message>
        <source>Play</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The sound track does not play: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scene %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scene %1 - %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>shot %1 of %2   film %3 of %4</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Paused</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>There is nothing to play.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 (picture missing)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>QDialog</name>
    <message>
        <source>Changes made elsewhere</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>board.json was changed elsewhere while this window had changes of its own. Both are merged; these fields were changed on both sides. Choose what each keeps:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Where</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Field</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This window</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Elsewhere</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Keep</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Where this window put it</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Both, marked</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This window&apos;s</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Elsewhere&apos;s</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Merge</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SceneStrip</name>
    <message>
        <source>Scroll the scenes</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SceneTree</name>
    <message>
        <source>Scenes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1
%2 picture(s)%3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>, no main picture yet</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The sound track ends during this shot.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Sheets</name>
    <message>
        <source>The bookmarks could not be added to the PDF: %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it has no cross-reference table</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>its cross-reference table is out of place</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>its trailer names no catalog</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>an object it names is missing</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>an object it names cannot be read</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>its pages are nested too deep</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it cannot be read back</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>its cross-reference table is not a classic one</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>its cross-reference table cannot be read</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>its cross-reference table is cut short</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>its catalog is not a dictionary</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>a bookmark names a page the PDF does not have</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SheetsDialog</name>
    <message>
        <source>Storyboard sheets</source>
        <translation>Storyboard-Seiten</translation>
    </message>
    <message>
        <source>%1 shot(s) a page</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Text under each picture</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Text beside each picture (a list)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Landscape</source>
        <translation>Querformat</translation>
    </message>
    <message>
        <source>Notes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Prompt</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Duration</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pictures of the rows, by name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>All scenes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The open scene with its parts (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>These scenes:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Labels, such as 1, 3, 4b</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> pt</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Page numbers</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Footer with the date</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Layout</source>
        <translation>Anordnung</translation>
    </message>
    <message>
        <source>Paper</source>
        <translation>Papier</translation>
    </message>
    <message>
        <source>Label and title, and:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Text</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scenes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Font size</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sheet title</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Previous page</source>
        <translation>Vorige Seite</translation>
    </message>
    <message>
        <source>Next page</source>
        <translation>Nächste Seite</translation>
    </message>
    <message>
        <source>Export PDF...</source>
        <translation>PDF exportieren...</translation>
    </message>
    <message>
        <source>Print...</source>
        <translation>Drucken...</translation>
    </message>
    <message>
        <source>Page %1 of %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export storyboard PDF</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PDF document (*.pdf)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The PDF could not be made: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stopping...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Written to %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stopped: nothing was written.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Anhalten</translation>
    </message>
    <message>
        <source>Print storyboard sheets</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Print</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The printer could not be started.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sent %1 page(s) to %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Author</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>%n picture(s) could not be placed and print as marked frames:</source>
        <translation type="unfinished">
            <numerusform></numerusform>
            <numerusform></numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>and %n more.</source>
        <translation type="unfinished">
            <numerusform></numerusform>
            <numerusform></numerusform>
        </translation>
    </message>
    <message>
        <source>The pages could not be printed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Laying out the sheets...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Drawing page %1...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The sheets could not be laid out: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Your name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stopped: nothing was printed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The pages could not be printed: %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SubsceneStrip</name>
    <message>
        <source>Sub-scene cards</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 - %2 picture(s). Click to open, or drop pictures on it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>+ Add sub-scene</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Timeline</name>
    <message>
        <source>MLT cannot open the picture %1 by that path: it takes a %, &quot;/.all.&quot; or &quot;&lt;svg&quot; in a picture&apos;s path for instructions. Rename the file or its folder, or export an EDL or OpenTimelineIO file.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The path %1 holds a line break, which an EDL cannot hold; rename the file or export another format.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot write %1: %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The slates&apos; folder %1 is a link; remove it or export under another name.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot make the slates&apos; folder %1: a file of that name is in the way.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot make the slates&apos; folder %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Slates can only be painted by a program that has started its graphics.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>There is nothing to export: the board has no shots.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot write %1: its folder does not exist.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The sound track %1 is not there.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>There is nothing to export: the film is shorter than one frame.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>An EDL holds at most 999 events, and this film has %1 shots. Export an MLT project or an OpenTimelineIO file instead.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Timing</name>
    <message>
        <source>Type seconds (2.5), frames (60f) or a timecode (00:00:02:12).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a duration. %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Frames are whole numbers: 60f, not %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is not a timecode at %2 frames a second: minutes and seconds go up to 59, frames up to %3.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A shot must last longer than zero.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is longer than an hour, which is no shot. %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Set the duration of %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove the sound track</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Set the sound track</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fit durations to the sound track</source>
        <translation>Dauern an die Tonspur anpassen</translation>
    </message>
</context>
<context>
    <name>Viewer</name>
    <message>
        <source>Picture</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1   (%2 of %3)   %4</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Loading...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it is damaged or of a kind this computer cannot play</source>
        <translation>sie ist beschädigt oder von einer Art, die dieser Computer nicht abspielen kann</translation>
    </message>
    <message>
        <source>This clip cannot be played: %1</source>
        <translation>Dieser Clip kann nicht abgespielt werden: %1</translation>
    </message>
</context>
</TS>
