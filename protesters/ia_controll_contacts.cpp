// The protester's senses: contact notices of its trigger volumes, solid touches and smoke particles.
//
// The other volume's tag and name are those of the object that carries it. Entries remember the other
// body's tag in _otherTag; the stay notices test that remembered tag, not the staying body's own.
#include <algorithm>

#include "engine_api/audio.h"
#include "engine_api/object.h"
#include "engine_api/particles.h"
#include "engine_api/physics.h"
#include "game_flow/game_controll.h"
#include "police/cop_ia_controll.h"
#include "protesters/ia_controll.h"

void IAControll::on_trigger_enter(hl::Volume& other) {
    if (dead) return;
    hl::GameObject& body = other.object();
    _otherTag = body.tag();
    _thisTag = object().tag();
    if (_thisTag == tagVision && _otherTag == tagEnemy && body.name() != object().name()) {
        onGroup = true;
        band.push_back(body.ref());
    }
    if (_thisTag == tagVision) closePartner = true;
    if (_otherTag == tagPlayer && distance_to(body) < distEnemy) closeEnemy = true;
    if (_otherTag == tagFinish && !goal) {
        if (GameControll* game = tagged_controller()) {
            game->scoreRiot += 1;
            game->actnumRiot -= 1;
        }
        goal = true;
    }
    if (_otherTag == tagExit && !scaped) {
        if (GameControll* game = tagged_controller()) {
            game->scorePlayer += 1;
            game->actnumRiot -= 1;
        }
        estado = EnemyState::Retirada;
        scaped = true;
    }
    if (_otherTag == tagStay) estado = EnemyState::Esperando;
}

void IAControll::on_trigger_stay(hl::Volume& other) {
    if (dead) return;
    // The remembered tag picks the sense; only then does the staying body's name matter (its own name
    // changes nothing). The other object, seldom in the cache in a dense crowd, is read last.
    bool* sense = _otherTag == tagEnemy    ? &onGroup
                  : _otherTag == tagVision ? &closePartner
                  : _otherTag == tagPlayer ? &closeEnemy
                                           : nullptr;
    if (!sense || other.object().name() == _nameThis) return;
    *sense = sense == &closePartner ? !band.empty() : true;
}

void IAControll::on_trigger_exit(hl::Volume& other) {
    if (dead) return;
    hl::GameObject& body = other.object();
    const std::string& tag = body.tag();
    if (tag == tagEnemy && body.name() != _nameThis) {
        auto it = std::find(band.begin(), band.end(), body.ref());
        if (it != band.end()) band.erase(it);
        if (band.empty()) {
            onGroup = false;
            closePartner = false;
        }
    }
    if (tag == tagVision && band.empty()) closePartner = false;
    if (tag == tagPlayer) closeEnemy = false;
    // An officer's reach volume sits on a child of the officer; its body object is the officer.
    if (tag == tagAEnemy)
        if (CopIAControll* officer = other.body_object().get_component<CopIAControll>())
            officer->_action = false;
}

void IAControll::on_touch_start(hl::Volume& other) {
    if (dead || other.object().tag() != tagBullet) return;
    actHealth -= 1;
    if (hl::AudioSource* sound = object().get_component<hl::AudioSource>()) sound->Play();
    if (hl::ParticleSystem* effect = object().get_component_in_children<hl::ParticleSystem>()) effect->Play();
}

void IAControll::on_touch_end(hl::Volume& other) {
    if (dead || other.object().tag() != tagBonus) return;
    _onAvoid = false;
}

void IAControll::on_particle_hit(hl::GameObject&) {
    if (dead) return;
    _onAvoid = true;
    estado = EnemyState::Retirada;
}
