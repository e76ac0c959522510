#include "rules/Localization.h"

#include <array>
#include <iterator>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "rules/SaveData.h"

namespace {

using W = Localization::Word;

struct Entry {
    W word;
    const char* key;
    const char* english;
    const char* russian;
};

// One row per entry, in value order (checked below). The shaking row holds the offers made while
// shaking is on; the offers made while it is off follow the table.
constexpr Entry kTable[] = {
    {W::Credits, "Credits", "Credits", "Авторы"},
    {W::Change_language, "Change_language", "Change Language", "Сменить язык"},
    {W::Turn_on_off_shaking, "Turn_on_off_shaking", "Turn Off Shaking", "Выключить тряску"},
    {W::Show_tutorial, "Show_tutorial", "Tutorial", "Обучение"},
    {W::Edit_character, "Edit_character", "Edit Character", "Редактор персонажа"},
    {W::Continue, "Continue", "Continue", "Продолжить"},
    {W::Ads_slider, "Ads_slider",
     "amount of rounds before an ad shows\n<size=24>(decrease to support the developer)</size>",
     "количество раундов до показа рекламы\n<size=24>(уменьши, чтобы поддержать разработчика)</size>"},
    {W::Support, "Support", "support email\nsupport@velmora.games", "почта поддержки\nsupport@velmora.games"},
    {W::Quit, "Quit", "Quit", "Выход"},
    {W::Back_arm, "Back_arm", "Back Arm", "Задняя рука"},
    {W::Front_arm, "Front_arm", "Front Arm", "Передняя рука"},
    {W::Pose, "Pose", "Pose", "Поза"},
    {W::Hair, "Hair", "Head", "Голова"},
    {W::Torso, "Torso", "Torso", "Торс"},
    {W::Hands, "Hands", "Hands", "Кисти"},
    {W::Legs, "Legs", "Legs", "Ноги"},
    {W::Feet, "Feet", "Feet", "Ступни"},
    {W::Apply, "Apply", "Apply", "Применить"},
    {W::Tutorial_greeting, "Tutorial_greeting",
     "This is a game about shooting and ragdolls, it's a\n"
     "simple physics sandbox with some dynamic action\n"
     "\n"
     "Do you want to go through a short tutorial to\n"
     "learn how to play? <size=40>(tap one of the buttons around)</size>\n"
     "\n"
     "<size=35>You may do it later through the pause menu,\n"
     "which you may find in the top-right corner</size>",
     "Это игра про стрельбу и тряпичных кукол,\n"
     "простая физическая песочница с динамичным экшеном\n"
     "\n"
     "Хочешь пройти короткое обучение,\n"
     "чтобы научиться играть? <size=40>(нажми одну из кнопок вокруг)</size>\n"
     "\n"
     "<size=35>Его можно пройти и позже через меню паузы,\n"
     "которое находится в правом верхнем углу</size>"},
    {W::Tutorial_greeting_accept, "Tutorial_greeting_accept", "Yes, please, I want to learn how to",
     "Да, пожалуйста, я хочу научиться"},
    {W::Tutorial_greeting_decline, "Tutorial_greeting_decline", "Naaah, I'll figure it out on my own",
     "Не-е-е, сам как-нибудь разберусь"},
    {W::Tutorial_shooting, "Tutorial_shooting",
     "<size=80>CONTROLS</size>\n"
     "\n"
     "First things first, let's teach you\n"
     "how to control your character\n"
     "\n"
     "Let's start with the simplest thing possible,\n"
     "simply tap anywhere on screen and your\n"
     "character will shoot at your tap position",
     "<size=80>УПРАВЛЕНИЕ</size>\n"
     "\n"
     "Первым делом научимся\n"
     "управлять твоим персонажем\n"
     "\n"
     "Начнём с самого простого:\n"
     "просто коснись любого места на экране,\n"
     "и персонаж выстрелит туда, куда ты нажал"},
    {W::Tutorial_shooting_accept, "Tutorial_shooting_accept", "My finger is a weapon now? Praise the gun!  \\o/",
     "Теперь мой палец — оружие? Слава пушке!  \\o/"},
    {W::Tutorial_jumping, "Tutorial_jumping",
     "Now, see these arrows at the bottom of the screen?\n"
     "\n"
     "They will make your character jump\n"
     "<  to the left  or  to the right  >\n"
     "\n"
     "Just tap one of them",
     "Видишь эти стрелки внизу экрана?\n"
     "\n"
     "С их помощью персонаж прыгает\n"
     "<  влево  или  вправо  >\n"
     "\n"
     "Просто нажми на одну из них"},
    {W::Tutorial_jumping_accept, "Tutorial_jumping_accept", "Hell yeah! It's time for some real action!",
     "О да! Пора устроить настоящий экшен!"},
    {W::Tutorial_slowmotion, "Tutorial_slowmotion",
     "Good job. That's pretty badass\n"
     "You're a real action hero now\n"
     "\n"
     "When you jump like that, the time around\n"
     "will slowdown, however, you still may\n"
     "shoot as fast as you want, it all\n"
     "depends on how fast you tap\n"
     "\n"
     "Start shooting immediately\n"
     "as you tap the button below",
     "Отличная работа. Это было круто\n"
     "Теперь ты настоящий герой боевика\n"
     "\n"
     "Когда ты так прыгаешь, время вокруг\n"
     "замедляется, но стрелять всё равно\n"
     "можно так быстро, как захочешь, всё\n"
     "зависит от того, как быстро ты жмёшь\n"
     "\n"
     "Начинай стрелять сразу же,\n"
     "как нажмёшь кнопку ниже"},
    {W::Tutorial_slowmotion_accept, "Tutorial_slowmotion_accept", "Alright, I'll show you how it's done",
     "Ладно, сейчас покажу, как это делается"},
    {W::Tutorial_goal, "Tutorial_goal",
     "<size=80>SOUL GEM</size>\n"
     "\n"
     "Okay, now to the important part\n"
     "\n"
     "Look at the top-left corner of the screen\n"
     "See the number next to the gem?\n"
     "That's the amount of souls you've collected\n"
     "\n"
     "Collect souls, unlock new game content and apply it\n"
     "by using special character customization screen\n"
     "which you may access in the pause menu (top-right corner)",
     "<size=80>КАМЕНЬ ДУШИ</size>\n"
     "\n"
     "Так, теперь о самом важном\n"
     "\n"
     "Посмотри в левый верхний угол экрана\n"
     "Видишь число рядом с камнем?\n"
     "Это количество душ, которые ты собрал\n"
     "\n"
     "Собирай души, открывай новый контент и применяй его\n"
     "в специальном редакторе персонажа,\n"
     "который открывается из меню паузы (правый верхний угол)"},
    {W::Tutorial_goal_accept, "Tutorial_goal_accept", "Right, but how do I collect souls?",
     "Понятно, а как собирать души?"},
    {W::Tutorial_souls_collection, "Tutorial_souls_collection",
     "To obtain more souls, you should deal\n"
     "with a doll at right, your opponent\n"
     "\n"
     "Can you see its soul gem?\n"
     "It always appears in a random body part\n"
     "<size=40>(if you can't see it, then it might be in the limb behind)</size>\n"
     "\n"
     "<size=80>Opponent's soul gem is your goal</size>\n"
     "\n"
     "Destroy the limb, that has the soul gem\n"
     "and free the soul it contains to absorb it\n"
     "\n"
     "<size=35>Your opponent will react this time, good luck and have fun!</size>",
     "Чтобы получить больше душ, разберись\n"
     "с куклой справа — твоим противником\n"
     "\n"
     "Видишь его камень души?\n"
     "Он всегда появляется в случайной части тела\n"
     "<size=40>(если его не видно, возможно, он в дальней конечности)</size>\n"
     "\n"
     "<size=80>Камень души противника — твоя цель</size>\n"
     "\n"
     "Уничтожь конечность, в которой камень души,\n"
     "и освободи заключённую в нём душу, чтобы поглотить её\n"
     "\n"
     "<size=35>На этот раз противник будет отвечать, удачи и приятной игры!</size>"},
    {W::Tutorial_souls_collection_accept, "Tutorial_souls_collection_accept", "I see, the time has come!",
     "Ясно, время пришло!"},
    {W::Tutorial_first_soul, "Tutorial_first_soul",
     "<size=120>Congratulations!</size>\n"
     "\n"
     "You just have collected your very first soul\n"
     "\n"
     "Keep doing that and you'll be able to get\n"
     "some new toys in no time!",
     "<size=120>Поздравляю!</size>\n"
     "\n"
     "Ты только что собрал свою самую первую душу\n"
     "\n"
     "Продолжай в том же духе, и очень скоро\n"
     "у тебя появятся новые игрушки!"},
    {W::Tutorial_first_soul_accept, "Tutorial_first_soul_accept", "Will do!", "Так и сделаю!"},
    {W::Tutorial_flying, "Tutorial_flying",
     "<size=80>FLYING</size>\n"
     "\n"
     "When your character loses its last weapon, it switches to the melee battle mode\n"
     "\n"
     "To control your character in this mode, you have to use the on-screen joystick,\n"
     "that appears when you touch the screen, but you also may disable the on-screen\n"
     "joystick in the pause menu and then drag your character manually by finger,\n"
     "to do so, you have to hold your finger over your character and then drag it\n"
     "\n"
     "You can also drop weapons and switch to melee battle mode manually\n"
     "at any time, by tapping at your character\n"
     "\n"
     "Make sure that your character (or its limb) has enough speed or\n"
     "else you won't be able to damage your opponent\n"
     "\n"
     "<size=40>Just don't forget, that your opponents are\n"
     "able to do the same things that you do\n"
     "</size>",
     "<size=80>ПОЛЁТ</size>\n"
     "\n"
     "Когда персонаж теряет последнее оружие, он переходит в режим ближнего боя\n"
     "\n"
     "Чтобы управлять персонажем в этом режиме, используй экранный джойстик,\n"
     "который появляется при касании экрана; а ещё экранный джойстик можно\n"
     "отключить в меню паузы и перетаскивать персонажа пальцем вручную,\n"
     "для этого зажми палец на персонаже и тяни его\n"
     "\n"
     "Ещё можно в любой момент бросить оружие и перейти в ближний бой\n"
     "вручную, просто нажав на своего персонажа\n"
     "\n"
     "Следи, чтобы у персонажа (или его конечности) была достаточная скорость,\n"
     "иначе ты не сможешь нанести урон противнику\n"
     "\n"
     "<size=40>Только не забывай, что твои противники\n"
     "умеют делать всё то же самое, что и ты\n"
     "</size>"},
    {W::Tutorial_flying_accept, "Tutorial_flying_accept", "I know Wood Fu", "Я знаю Дерево-фу"},
    {W::Tutorial_losing, "Tutorial_losing",
     "<size=80>LOSING</size>\n"
     "\n"
     "Your opponent just broke your soul gem, what a pity,\n"
     "that means, that you've lost the battle and your soul,\n"
     "buy you may change difficulty on the gameplay settings screen",
     "<size=80>ПОРАЖЕНИЕ</size>\n"
     "\n"
     "Противник только что разбил твой камень души, какая жалость,\n"
     "это значит, что ты проиграл бой и свою душу,\n"
     "но сложность можно изменить на экране настроек геймплея"},
    {W::Tutorial_losing_accept, "Tutorial_losing_accept", "It's revenge time", "Время мести"},
    {W::Tutorial_unlocks, "Tutorial_unlocks",
     "<size=80>UNLOCKS</size>\n"
     "\n"
     "I see that you've collected enough souls and\n"
     "just got yourself a new thing to play with\n"
     "\n"
     "Now you can go to the pause menu in the\n"
     "top-right corner of the screen and then\n"
     "select <Edit Character>, by using that\n"
     "special menu you may customize\n"
     "your character and apply new\n"
     "weapons, poses or skins to it\n"
     "\n"
     "You also may unlock new arenas",
     "<size=80>ОТКРЫТИЯ</size>\n"
     "\n"
     "Вижу, ты собрал достаточно душ\n"
     "и получил новую игрушку\n"
     "\n"
     "Теперь можно открыть меню паузы\n"
     "в правом верхнем углу экрана и\n"
     "выбрать <Редактор персонажа>: в этом\n"
     "специальном меню можно настроить\n"
     "своего персонажа и выдать ему новое\n"
     "оружие, позы или облики\n"
     "\n"
     "А ещё можно открывать новые арены"},
    {W::Tutorial_unlocks_accept, "Tutorial_unlocks_accept", "That's neat, I'll check it out",
     "Здорово, обязательно загляну"},
    {W::Tutorial_unlocked_everything, "Tutorial_unlocked_everything",
     "<size=80>UPCOMING CONTENT</size>\n"
     "\n"
     "Wow, it looks like you just have unlocked every single\n"
     "thing that I was able to add to the game for now\n"
     "\n"
     "I still work on the game and I will be adding new\n"
     "things for you to play with regularly, but not\n"
     "only that, new features are also possible\n"
     "\n"
     "<size=35>You may support me by watching more ads in the game\n"
     "or even opening them and checking the related products\n"
     "\n"
     "You also may use the slider in the pause menu to make\n"
     "ads to appear more often than they usually do\n"
     "\n"
     "If I'll see enough of the players' support, then\n"
     "this game development will be my main priority\n"
     "and then I will be working on it on daily basis\n"
     "</size>",
     "<size=80>СКОРО В ИГРЕ</size>\n"
     "\n"
     "Ого, похоже, ты открыл абсолютно всё,\n"
     "что я успел добавить в игру на сегодня\n"
     "\n"
     "Я продолжаю работать над игрой и буду регулярно\n"
     "добавлять новые вещи, с которыми можно поиграть, и не\n"
     "только их — возможны и новые функции\n"
     "\n"
     "<size=35>Ты можешь поддержать меня, смотря больше рекламы в игре\n"
     "или даже открывая её и знакомясь с рекламируемыми товарами\n"
     "\n"
     "А ещё ползунком в меню паузы можно сделать так,\n"
     "чтобы реклама появлялась чаще, чем обычно\n"
     "\n"
     "Если я увижу достаточно поддержки от игроков,\n"
     "разработка этой игры станет моим главным делом,\n"
     "и я буду работать над ней каждый день\n"
     "</size>"},
    {W::Tutorial_unlocked_everything_accept, "Tutorial_unlocked_everything_accept", "Aw, man!", "Ну блин!"},
    {W::Tutorial_unlocked_bugs, "Tutorial_unlocked_bugs",
     "<size=80>A THANK YOU</size>\n"
     "\n"
     "My dear player\n"
     "\n"
     "I just wanted to take a moment and thank you\n"
     "for playing my game, I hope you're having fun\n"
     "\n"
     "<size=40> Btw, if you'll notice something weird or if you have some suggestions,\n"
     "then, please, feel free to contact me by using any of the available\n"
     "information in the pause menu, thanks a lot in advance!\n"
     "</size>",
     "<size=80>СПАСИБО</size>\n"
     "\n"
     "Мой дорогой игрок\n"
     "\n"
     "Я просто хотел найти минутку и поблагодарить тебя\n"
     "за то, что играешь в мою игру, надеюсь, тебе весело\n"
     "\n"
     "<size=40> Кстати, если заметишь что-то странное или у тебя есть предложения,\n"
     "то, пожалуйста, смело пиши мне по любому из контактов\n"
     "в меню паузы, заранее огромное спасибо!\n"
     "</size>"},
    {W::Tutorial_unlocked_bugs_accept, "Tutorial_unlocked_bugs_accept", "Okay!", "Хорошо!"},
    {W::Credits_text, "Credits_text",
     "<size=80>CREDITS</size>\n"
     "\n"
     "<size=30>Published by</size>\n"
     "Velmora team\n"
     "velmora.games\n"
     "\n"
     "<size=30>Music</size>\n"
     "Velmora team\n"
     "velmora.games\n"
     "\n"
     "<size=30>Sounds</size>\n"
     "Velmora team\n"
     "velmora.games\n"
     "\n"
     "<size=30>Font family</size>\n"
     "DejaVu Fonts\n"
     "dejavu-fonts.github.io\n"
     "\n"
     "Thanks to the Velmora team for the free emoji icons\n"
     "\n"
     "<size=24>All trademarks are the property of their respective owners</size>",
     "<size=80>АВТОРЫ</size>\n"
     "\n"
     "<size=30>Издатель</size>\n"
     "Команда Velmora\n"
     "velmora.games\n"
     "\n"
     "<size=30>Музыка</size>\n"
     "Команда Velmora\n"
     "velmora.games\n"
     "\n"
     "<size=30>Звуки</size>\n"
     "Команда Velmora\n"
     "velmora.games\n"
     "\n"
     "<size=30>Шрифт</size>\n"
     "DejaVu Fonts\n"
     "dejavu-fonts.github.io\n"
     "\n"
     "Спасибо команде Velmora за бесплатные иконки эмодзи\n"
     "\n"
     "<size=24>Все товарные знаки принадлежат их законным владельцам</size>"},
    {W::Credits_close, "Credits_close", "Okay, that was pretty boring", "Ладно, это было довольно скучно"},
    {W::Face, "Face", "Face", "Лицо"},
    {W::Watch_video_ad, "Watch_video_ad", "Watch video advertisement\nto unlock new item",
     "Посмотри видеорекламу,\nчтобы открыть новый предмет"},
    {W::Slider_bounce, "Slider_bounce", "characters bounciness\n(increase to have a more dynamic gameplay)",
     "упругость персонажей\n(увеличь, чтобы игра была динамичнее)"},
    {W::Slider_health, "Slider_health", "characters limbs health points\n(will be applied in next round)",
     "здоровье конечностей персонажей\n(применится в следующем раунде)"},
    {W::Use_joystick, "Use_joystick", "Use joystick for\nmelee combat", "Джойстик для\nближнего боя"},
    {W::Sounds_option, "Sounds_option", "Sounds", "Звуки"},
    {W::Music_option, "Music_option", "Music", "Музыка"},
    {W::Name_label, "Name_label", "Enter your character name here", "Введи здесь имя персонажа"},
    {W::Difficulty, "Difficulty", "difficulty\n(the amount of souls you'll lose on defeat)",
     "сложность\n(сколько душ ты потеряешь при поражении)"},
    {W::GameplaySpeed, "GameplaySpeed", "gameplay speed\n(decrease for slower gameplay)",
     "скорость игры\n(уменьши, чтобы игра шла медленнее)"},
    {W::GameMode, "GameMode", "game mode\n1 - melee only  /  2 - weapons only  /  3 - normal",
     "режим игры\n1 - только ближний бой  /  2 - только оружие  /  3 - обычный"},
    {W::EffectMuzzleFlashes, "EffectMuzzleFlashes", "Muzzle Flashes", "Вспышки выстрелов"},
    {W::EffectContainers, "EffectContainers", "Bullets Shells", "Гильзы"},
    {W::EffectChips, "EffectChips", "Damage Effect", "Эффект урона"},
    {W::EffectLimbsPieces, "EffectLimbsPieces", "Pieces", "Обломки"},
    {W::Velmora, "Velmora", "Velmora", "Velmora"},
    {W::GarbageToggle, "GarbageToggle", "Remove Garbage", "Убирать мусор"},
    {W::Ammo, "Ammo", "Ammo", "Патроны"},
    {W::GameplaySettings, "GameplaySettings", "Gameplay Settings", "Настройки геймплея"},
    {W::GameplaySettingsClose, "GameplaySettingsClose", "Close", "Закрыть"},
    {W::GameSettings, "GameSettings", "Game Settings", "Настройки игры"},
    {W::DeveloperMessage1, "DeveloperMessage1",
     "<size=60>Hello, dear players!</size>\n"
     "\n"
     "Thank you so much for your interest in Velmora, for every e-mail you have sent and every "
     "review you have left. I read all of them, and they kept me going.\n"
     "\n"
     "I am happy to say that I am back to working on the game. From now on there will be content "
     "updates at least once a week: new weapons, costumes, poses and arenas.\n"
     "\n"
     "See you in the arena!\n"
     "Your Velmora developer",
     "<size=60>Привет, дорогие игроки!</size>\n"
     "\n"
     "Огромное спасибо вам за интерес к Velmora, за каждое письмо и каждый отзыв. Я читаю их все, "
     "и именно они не дали мне опустить руки.\n"
     "\n"
     "Рад сообщить, что я снова работаю над игрой. Теперь обновления с новым контентом будут "
     "выходить не реже раза в неделю: новое оружие, костюмы, позы и арены.\n"
     "\n"
     "До встречи на арене!\n"
     "Ваш разработчик Velmora"},
    {W::DeveloperMessage2, "DeveloperMessage2",
     "<size=60>Hello again, friends!</size>\n"
     "\n"
     "A new update is here, and it brings more clothes pieces, so you can dress your fighter "
     "exactly the way you like.\n"
     "\n"
     "Next comes a melee update: fighting up close with fists and blades will get much more fun. "
     "It is already on its way.\n"
     "\n"
     "Many of you asked for fewer ads, so the largest delay between ads has been raised from 15 "
     "to 20 rounds.\n"
     "\n"
     "And to everyone asking for multiplayer: I hear you! It is a big task for a small team, so I "
     "can't promise it soon, but it is on my list and I think about it often.\n"
     "\n"
     "Thank you for playing!\n"
     "Your Velmora developer",
     "<size=60>И снова привет, друзья!</size>\n"
     "\n"
     "Вышло новое обновление, и в нём больше предметов одежды, чтобы вы могли одеть своего бойца "
     "именно так, как вам нравится.\n"
     "\n"
     "Следующим будет обновление ближнего боя: драться вплотную кулаками и клинками станет "
     "намного интереснее. Оно уже в работе.\n"
     "\n"
     "Многие из вас просили поменьше рекламы, поэтому самая большая пауза между показами рекламы "
     "увеличена с 15 до 20 раундов.\n"
     "\n"
     "А всем, кто просит мультиплеер: я вас слышу! Для маленькой команды это большая задача, "
     "поэтому обещать его скоро я не могу, но он в моих планах, и я часто о нём думаю.\n"
     "\n"
     "Спасибо, что играете!\n"
     "Ваш разработчик Velmora"},
    {W::Ashwalker, "Ashwalker", "Do you like cool bikes & bones?\nTap here & try Ashwalker game!",
     "Любишь крутые байки и кости?\nЖми сюда и попробуй игру Ashwalker!"},
    {W::Spine, "Spine", "Spine", "Позвоночник"},
    {W::Setup_Opponent, "Setup_Opponent", "Setup Opponent", "Настроить противника"},
    {W::Opponent_Mode_Slider_Description, "Opponent_Mode_Slider_Description",
     "opponent type\n1 - custom  |  2 - copycat  |  3 - random",
     "тип противника\n1 - свой  |  2 - копия  |  3 - случайный"},
    {W::Clothes, "Clothes", "Clothes", "Одежда"},
    {W::Appear_With_Random_Equipment, "Appear_With_Random_Equipment", "Appear with randomized settings",
     "Появляться со случайными настройками"},
    {W::Use_Random_AI_Clothes_Instead_Of_Costumes, "Use_Random_AI_Clothes_Instead_Of_Costumes",
     "Use random clothes parts instead of costumes", "Случайные предметы одежды вместо костюмов"},
    {W::Talking, "Talking", "Talking", "Разговоры"},
    {W::Agree_to_privacy_poilcy, "Agree_to_privacy_poilcy",
     "By pressing this button I confirm, that I've read and agree to the above terms and conditions",
     "Нажимая эту кнопку, я подтверждаю, что прочитал(а) изложенные выше условия и согласен(на) с ними"},
    {W::Visit_ZOLT, "Visit_ZOLT", "The classic version of ZOLT is back! Tap here to check it out!",
     "Классическая версия ZOLT вернулась! Жми сюда, чтобы посмотреть!"},
    {W::Juice, "Juice", "Juice", "Сочность"},
    {W::Destructibles, "Destructibles", "Garbage", "Мусор"},
    {W::Agree_to_privacy_poilcy_no, "Agree_to_privacy_poilcy_no",
     "I've read and agree with the terms and conditions of the policy, but I do not want this app to use my "
     "device data for personalized ads experience",
     "Я прочитал(а) условия политики и согласен(на) с ними, но не хочу, чтобы это приложение использовало "
     "данные моего устройства для персонализированной рекламы"},
    {W::Agree_to_privacy_poilcy_yes, "Agree_to_privacy_poilcy_yes",
     "I've read and agree with the terms and conditions of the policy, and I want this app to use my device "
     "data, so I can receive personalized ads",
     "Я прочитал(а) условия политики и согласен(на) с ними и хочу, чтобы это приложение использовало данные "
     "моего устройства, чтобы я получал(а) персонализированную рекламу"},
    {W::Check_privacy, "Check_privacy", "Change Consent", "Изменить согласие"},
    {W::Request_shared_data, "Request_shared_data", "Request shared device data that has been sent",
     "Запросить переданные данные устройства"},
    {W::Disagree_to_privacy_poilcy_yes, "Disagree_to_privacy_poilcy_yes",
     "Quit (I'm under 16 years old / I don't fully understand the text above / I disagree with the policy "
     "terms and conditions)",
     "Выйти (мне меньше 16 лет / я не до конца понимаю текст выше / я не согласен(на) с условиями "
     "политики)"},
    {W::Purchase, "Purchase", "Purchase", "Купить"},
    {W::Materials_soon, "Materials_soon", "Materials\n(soon)", "Материалы\n(скоро)"},
    {W::Poses, "Poses", "Poses", "Позы"},
    {W::Head, "Head", "Head", "Голова"},
    {W::Full, "Full", "All", "Все"},
    {W::Weapons, "Weapons", "Weapons", "Оружие"},
    {W::Melee, "Melee", "Melee", "Ближний бой"},
    {W::Throwing, "Throwing", "Throwing", "Метательное"},
    {W::Onehanded, "Onehanded", "One-handed", "Одноручное"},
    {W::Twohanded, "Twohanded", "Two-handed", "Двуручное"},
    {W::Color, "Color", "Color", "Цвет"},
    {W::Stuff, "Stuff", "Stuff", "Вещи"},
    {W::Places, "Places", "Places", "Места"},
    {W::Finish, "Finish", "Finish", "Завершить"},
    {W::WatchAd, "WatchAd", "Watch Ad & Earn Souls", "Смотри рекламу и получай души"},
    {W::Gems, "Gems", "Gems", "Камни"},
    {W::SlowMotioinField, "SlowMotioinField",
     "Here you may control time, enter a number from 0.00 to 2.00 (e.g. 0.01) and then press the hourglass at "
     "right",
     "Здесь можно управлять временем: введи число от 0.00 до 2.00 (например, 0.01) и нажми на песочные часы "
     "справа"},
    {W::Materials, "Materials", "Materials", "Материалы"},
    {W::Tutorial_shoot_prompt, "Tutorial_shoot_prompt",
     "Tap the opponent to shoot it",
     "Коснитесь противника, чтобы выстрелить"},
    {W::Tutorial_jump_short, "Tutorial_jump_short",
     "<size=64>JUMPING</size>\n\nThe arrows in the bottom corners make your fighter jump\nto the left or to the right\n\nWhile it is in the air, time slows down:\nkeep tapping the opponent to shoot it on the fly",
     "<size=64>ПРЫЖКИ</size>\n\nСтрелки в нижних углах заставляют бойца прыгнуть\nвлево или вправо\n\nПока он в воздухе, время замедляется:\nпродолжайте касаться противника и стреляйте на лету"},
    {W::Tutorial_jump_short_accept, "Tutorial_jump_short_accept",
     "Let me jump!",
     "Дайте попрыгать!"},
    {W::Tutorial_melee_prompt, "Tutorial_melee_prompt",
     "Now tap your own fighter: it drops the guns\nand takes out its melee weapon",
     "Теперь коснитесь своего бойца: он бросит оружие\nи достанет оружие ближнего боя"},
    {W::Tutorial_flying_short, "Tutorial_flying_short",
     "<size=64>FLYING</size>\n\nWithout guns your fighter flies. Hold a finger anywhere\nand steer with the joystick that appears,\nor drag the fighter by its gem\n\nHit the opponent fast: slow blows do no harm",
     "<size=64>ПОЛЁТ</size>\n\nБез оружия ваш боец летает. Прижмите палец где угодно\nи правьте появившимся джойстиком\nили тащите бойца за его камень\n\nБейте противника быстро: медленные удары не ранят"},
    {W::Tutorial_flying_short_accept, "Tutorial_flying_short_accept",
     "Let me fly!",
     "Дайте полетать!"},
    {W::Tutorial_souls_short, "Tutorial_souls_short",
     "<size=64>SOULS</size>\n\nThe number by the gem in the top-left corner\nis how many souls you have\n\nEvery opponent carries a soul in its gem:\nbreak the gem and the soul is yours",
     "<size=64>ДУШИ</size>\n\nЧисло у камня в левом верхнем углу —\nэто ваши души\n\nВ камне каждого противника есть душа:\nразбейте камень, и душа ваша"},
    {W::Tutorial_tap_anywhere, "Tutorial_tap_anywhere",
     "(tap anywhere)",
     "(коснитесь где угодно)"},
    {W::Tutorial_fight_short, "Tutorial_fight_short",
     "<size=64>THE FIGHT</size>\n\nThis time the opponent fights back\n\nIts gem hides in one of its body parts:\nbreak that part to free the soul.\nShoot, jump and fly!",
     "<size=64>БОЙ</size>\n\nНа этот раз противник даст сдачи\n\nЕго камень спрятан в одной из частей тела:\nразбейте её, чтобы освободить душу.\nСтреляйте, прыгайте и летайте!"},
    {W::Tutorial_fight_short_accept, "Tutorial_fight_short_accept",
     "Bring it on!",
     "Давай, нападай!"},
    {W::Tutorial_goals_short, "Tutorial_goals_short",
     "<size=64>GOALS</size>\n\nSouls fill the bar at the top towards your next unlock\n\nTap the target beside the bar to pick another goal,\nor to unlock something at once",
     "<size=64>ЦЕЛИ</size>\n\nДуши заполняют полосу вверху до следующего открытия\n\nНажмите на мишень рядом с полосой, чтобы выбрать\nдругую цель или сразу что-нибудь открыть"},
    {W::Tutorial_goals_short_accept, "Tutorial_goals_short_accept",
     "Good to know",
     "Буду знать"},
    {W::Tutorial_pause_short, "Tutorial_pause_short",
     "<size=64>PAUSE</size>\n\nThe button in the top-right corner pauses the game:\nsettings, the difficulty and this tutorial again\n\nThe hourglass below it slows time down whenever you like",
     "<size=64>ПАУЗА</size>\n\nКнопка в правом верхнем углу ставит игру на паузу:\nнастройки, сложность и это обучение ещё раз\n\nПесочные часы под ней замедляют время, когда захотите"},
    {W::Tutorial_pause_short_accept, "Tutorial_pause_short_accept",
     "Got it",
     "Понятно"},
    {W::Tutorial_customize_short, "Tutorial_customize_short",
     "<size=64>YOUR FIGHTER</size>\n\nIn the pause menu, Edit Character dresses and arms\nyour fighter with everything you have unlocked:\nweapons, clothes, poses, gems and arenas",
     "<size=64>ВАШ БОЕЦ</size>\n\nВ меню паузы «Редактировать персонажа» одевает\nи вооружает бойца всем, что вы открыли:\nоружием, одеждой, позами, камнями и аренами"},
    {W::Tutorial_end_short, "Tutorial_end_short",
     "<size=64>THAT'S IT</size>\n\nWin fights, collect souls and unlock new toys\n\nHave fun!",
     "<size=64>ВОТ И ВСЁ</size>\n\nПобеждайте, собирайте души и открывайте новые игрушки\n\nПриятной игры!"},
    {W::Tutorial_end_short_accept, "Tutorial_end_short_accept",
     "Let's fight!",
     "В бой!"},
};

constexpr const char* kShakingOffEnglish = "Turn On Shaking";
constexpr const char* kShakingOffRussian = "Включить тряску";

static_assert(std::size(kTable) == Localization::kWordCount, "one row per entry");
constexpr bool RowsInValueOrder() {
    for (int i = 0; i < Localization::kWordCount; ++i)
        if (static_cast<int>(kTable[i].word) != i) return false;
    return true;
}
static_assert(RowsInValueOrder(), "rows are looked up by value");

const Entry* Row(W w) {
    return Localization::IsInTable(w) ? &kTable[static_cast<int>(w)] : nullptr;
}

const std::string kEnglish = "English";
const std::string kRussian = "Russian";

} // namespace

// The settings the texts follow. They read the save record, which is what the settings
// accessors stand on, so they agree with the pause menu without waiting for it.
std::string Localization::CurrentLanguage() { return SaveData::current.chosenLanguage; }
bool Localization::IsShakingEnabled() { return SaveData::current.screenShaking; }

bool Localization::IsInTable(Word w) {
    const int v = static_cast<int>(w);
    return v >= 0 && v < kWordCount;
}

std::string_view Localization::KeyName(Word w) {
    const Entry* row = Row(w);
    return row ? row->key : std::string_view{};
}

std::optional<Localization::Word> Localization::WordFromKeyName(std::string_view key) {
    for (const Entry& row : kTable)
        if (key == row.key) return row.word;
    vm::Log::Warn("Localization: no message named '%.*s'", static_cast<int>(key.size()), key.data());
    return std::nullopt;
}

std::string_view Localization::TextOf(Word w, std::string_view language, bool shakingEnabled) {
    const Entry* row = Row(w);
    if (!row) return {};
    const bool russian = language == kRussian;
    if (w == Word::Turn_on_off_shaking && !shakingEnabled) return russian ? kShakingOffRussian : kShakingOffEnglish;
    return russian ? row->russian : row->english;
}

std::string_view Localization::TextOf(Word w) {
    const std::string language = CurrentLanguage();
    return TextOf(w, language, IsShakingEnabled()); // the result points into the table, not at `language`
}

void Localization::Fields(vm::FieldVisitor& v) { v.Visit("word", word); }

vm::UIText* Localization::FindText() {
    if (vm::UIText* widget = text.get()) return widget;
    text = gameObject()->GetComponent<vm::UIText>();
    return text.get();
}

void Localization::Awake() {
    text = gameObject()->GetComponent<vm::UIText>();
    Translate();
}

void Localization::Start() {
    if (!FindText())
        vm::Log::Warn("Localization on '%s': no text widget on the object; nothing to show",
                      gameObject()->name.c_str());
}

void Localization::Update() { Translate(); }

void Localization::Translate() {
    if (!IsInTable(word)) {
        if (!warnedOutsideTable_) {
            warnedOutsideTable_ = true;
            vm::Log::Warn("Localization on '%s': message %d is not in the table; the text stays as it is",
                          gameObject()->name.c_str(), static_cast<int>(word));
        }
        return;
    }
    vm::UIText* widget = FindText();
    if (!widget) return;
    const std::string_view shown = TextOf(word);
    if (widget->text != shown) widget->text = shown; // unchanged text keeps its cached layout
}

// The package.

namespace {
std::string& PackageLanguage() {
    static std::string language = kEnglish;
    return language;
}
} // namespace

const std::vector<std::string>& LocalizationPackage::Languages() {
    static const std::vector<std::string> languages{kEnglish, kRussian};
    return languages;
}

const std::string& LocalizationPackage::CurrentLanguage() { return PackageLanguage(); }

void LocalizationPackage::SetCurrentLanguage(std::string_view language) {
    if (IndexOf(language) < 0) {
        vm::Log::Warn("Localization: unknown language '%.*s', using English", static_cast<int>(language.size()),
                      language.data());
        PackageLanguage() = kEnglish;
        return;
    }
    PackageLanguage() = std::string(language);
}

int LocalizationPackage::IndexOf(std::string_view language) {
    const auto& list = Languages();
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == language) return static_cast<int>(i);
    return -1;
}
